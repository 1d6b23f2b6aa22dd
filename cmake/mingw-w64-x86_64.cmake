# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 compilers of the POSIX thread model.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The -posix compilers: the default win32 thread model has no std::mutex, which GoogleTest needs.
set(GLYPHARY_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GLYPHARY_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GLYPHARY_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${GLYPHARY_MINGW_TRIPLE}-windres)

# Libraries and headers come from the MinGW tree and from the prefixes the cross-built libraries live
# in (GLYPHARY_WIN_PREFIXES, a list); programs are the build machine's own.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${GLYPHARY_MINGW_TRIPLE} ${GLYPHARY_WIN_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# try_compile projects see the same prefixes.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GLYPHARY_WIN_PREFIXES)

# pkg-config reads the .pc files of those prefixes alone (Hunspell's among them), never the build
# machine's own, which name Linux libraries.
set(GLYPHARY_WIN_PKG_CONFIG_DIRS)
foreach(prefix IN LISTS GLYPHARY_WIN_PREFIXES)
  list(APPEND GLYPHARY_WIN_PKG_CONFIG_DIRS ${prefix}/lib/pkgconfig)
endforeach()
string(REPLACE ";" ":" GLYPHARY_WIN_PKG_CONFIG_DIRS "${GLYPHARY_WIN_PKG_CONFIG_DIRS}")
set(ENV{PKG_CONFIG_LIBDIR} "${GLYPHARY_WIN_PKG_CONFIG_DIRS}")
set(ENV{PKG_CONFIG_PATH} "")
unset(ENV{PKG_CONFIG_SYSROOT_DIR})
