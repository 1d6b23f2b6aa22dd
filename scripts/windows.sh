#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds both programs for 64-bit Windows, tests them under wine, packages a zip and an installer.
#
#   scripts/windows.sh [build] [test] [package] [shot]   (no step: the first three, in that order)
#
# The libraries the programs need (qtbase, libgettextpo, Hunspell, GoogleTest) are cross-built from
# Debian's own source packages once, into a cache folder keyed by their versions, outside the checkout:
# $GLYPHARY_WIN_CACHE, by default ${XDG_CACHE_HOME:-$HOME/.cache}/glyphary-win.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

jobs=${GLYPHARY_WIN_JOBS:-6}
cache=${GLYPHARY_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/glyphary-win}
triple=x86_64-w64-mingw32
toolchain=$root/cmake/mingw-w64-x86_64.cmake
build_dir=$root/build/win
# Debian's versions of the sources; a new version or recipe revision builds into a new cache folder.
qt_version=6.4.2+dfsg-10
gettext_version=0.21-12
hunspell_version=1.7.1-1
# The Russian dictionary, as Debian's hunspell-ru installs it (built from libreoffice-dictionaries).
dictionary_version=1:7.5.0-1
# The Linux library wraps long strings by the line-breaking rules of the system's libunistring; the
# Windows one is built on the same version of it, so that both break a long string at the same places.
# Recipe revisions: a changed recipe builds into a new folder too.
qt_recipe=1
gettext_recipe=3
gtest_recipe=1
hunspell_recipe=1
prefix_recipe=2
# GoogleTest's version and the cache folders, worked out by name_cache_folders once the packages
# are installed.
gtest_version=
unistring_version=
qt_prefix=
gettext_prefix=
hunspell_prefix=
dictionary_folder=
gtest_prefix=
cli11_prefix=

say() { echo "windows: $*"; }
die() { echo "windows: $*" >&2; exit 1; }

packages=(cmake ninja-build g++ dpkg-dev make xz-utils file zip unzip
          g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
          qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libcli11-dev googletest
          autoconf automake libtool autopoint gettext fonts-liberation2 pkg-config
          libgettextpo-dev help2man locales
          wine wine64 fonts-wine nsis xvfb xauth openbox xdotool xclip imagemagick icoutils python3 libunistring2)

# Installs what is missing, then names the cache folders after what is installed.
install_packages() {
  local missing=() pkg
  for pkg in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    say "installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    # --no-upgrade: installing a compiler must not upgrade the C library and friends on the way.
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-upgrade --no-install-recommends \
      "${missing[@]}"
  fi
  name_cache_folders
}

# The version of the installed package NAME.
installed_version() {
  local version
  version=$(dpkg-query -W -f='${db:Status-Status} ${Version}' "$1" 2>/dev/null) || version=
  if [ "${version%% *}" != installed ] || [ -z "${version#* }" ]; then
    die "package $1 is not installed"
  fi
  echo "${version#* }"
}

# Each folder of the cache is named after the versions of what builds it, so that a new compiler,
# GoogleTest or wine builds into a new folder. The names are taken from what is installed, never
# before it is: a first run that named them before installing the compilers would build into
# folders that every later run passes by.
name_cache_folders() {
  local gcc cli11 wine
  gcc=$($triple-gcc-posix -dumpfullversion 2>/dev/null) || die "$triple-gcc-posix does not run"
  gtest_version=$(installed_version googletest) || exit 1
  cli11=$(installed_version libcli11-dev) || exit 1
  wine=$(installed_version wine64) || exit 1
  unistring_version=$(installed_version libunistring2) || exit 1
  qt_prefix=$cache/qtbase-$qt_version-gcc$gcc-r$qt_recipe
  gettext_prefix=$cache/gettextpo-$gettext_version-unistring$unistring_version-gcc$gcc-r$gettext_recipe
  gtest_prefix=$cache/googletest-$gtest_version-gcc$gcc-r$gtest_recipe
  hunspell_prefix=$cache/hunspell-$hunspell_version-gcc$gcc-r$hunspell_recipe
  dictionary_folder=$cache/hunspell-ru-${dictionary_version#*:}
  cli11_prefix=$cache/cli11-$cli11
  export WINEPREFIX=${GLYPHARY_WINEPREFIX:-$cache/wine-$wine-r$prefix_recipe}
  # Folders that earlier versions of this script named before the packages were installed (a
  # version "none" or empty), and that no run finds again.
  local stale
  for stale in "$cache"/{qtbase,gettextpo,hunspell,googletest}-*none-r* "$cache"/googletest--* "$cache"/cli11-{none,} \
    "$cache"/wine-{none,}-r*; do
    [ -e "$stale" ] || continue
    say "removing $stale: named before the packages were installed, and used by no run"
    rm -rf "$stale"
  done
}

# apt-get with a source list and package lists of its own: the system's apt configuration is left alone.
# The source entries are the system's Debian entries, turned into deb-src.
private_apt() {
  local apt=$cache/apt
  if [ ! -f "$apt/ready" ]; then
    rm -rf "$apt"
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial"
    : >"$apt/sources.list"
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      sed -n -E 's/^deb[[:space:]]+((\[[^]]*\][[:space:]]+)?[^[:space:]]+\/debian[[:space:]].*)/deb-src \1/p' "$f" \
        >>"$apt/sources.list"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      # deb822 stanzas: keep those of the Debian archive, with deb-src as their type.
      awk -v RS= -v ORS='\n\n' '/URIs:[^\n]*\/debian([[:space:]]|$)/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' \
        "$f" >"$apt/sources.list.d/$(basename "$f")"
    done
    apt_private update -qq
    touch "$apt/ready"
  fi
}
apt_private() {
  local apt=$cache/apt
  apt-get -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts="$apt/sources.list.d" \
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" "$@"
}

# Unpacks Debian's source package NAME=VERSION into $cache/src and prints the folder it made.
fetch_source() {
  local name=$1 version=$2 upstream=${2%-*}
  upstream=${upstream#*:}
  local dir=$cache/src/$name-$version
  if [ ! -f "$dir/.unpacked" ]; then
    private_apt
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && apt_private source -qq "$name=$version" >&2)
    touch "$dir/.unpacked"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d -name "$name-*" | head -n 1
}

build_qt() {
  [ -f "$qt_prefix/.complete" ] && return 0
  say "cross-building qtbase $qt_version into $qt_prefix (takes a while, once)"
  local src work=$cache/work/qtbase
  src=$(fetch_source qt6-base "$qt_version")
  rm -rf "$work" "$qt_prefix"
  mkdir -p "$work"
  # The source tarball lacks the wintab headers, hence no tablet events; Direct2D stays on, as the
  # DirectWrite font database that the windows plugin links lives in it.
  (cd "$work" && "$src/configure" -prefix "$qt_prefix" -release -qt-host-path /usr -xplatform win32-g++ \
    -nomake examples -nomake tests -no-opengl -no-dbus -no-pkg-config -no-icu \
    -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre -qt-doubleconversion -qt-libmd4c \
    -no-feature-tabletevent -no-feature-network -no-feature-sql -no-feature-printsupport \
    -no-feature-concurrent -no-feature-xml -no-feature-vulkan \
    -- -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake) \
    >"$work/configure.log" 2>&1 || { tail -n 40 "$work/configure.log"; die "qtbase configure failed"; }
  cmake --build "$work" --parallel "$jobs" >"$work/build.log" 2>&1 ||
    { grep -E 'error|Error' "$work/build.log" | tail -n 30; die "qtbase build failed"; }
  cmake --install "$work" >"$work/install.log" 2>&1 || die "qtbase install failed"
  touch "$qt_prefix/.complete"
  rm -rf "$work"
}

build_gettextpo() {
  [ -f "$gettext_prefix/.complete" ] && return 0
  say "cross-building libgettextpo $gettext_version on libunistring $unistring_version into $gettext_prefix (once)"
  [ "$unistring_version" != none ] || die "libunistring2 is not installed: its version is the one to build on"
  local src work=$cache/work/gettext unistring_src unistring=$cache/work/libunistring
  src=$(fetch_source gettext "$gettext_version")
  unistring_src=$(fetch_source libunistring "$unistring_version")
  rm -rf "$work" "$unistring" "$gettext_prefix"
  mkdir -p "$(dirname "$work")" "$unistring/build"
  # gettext's own copy of libunistring's line breaking is older than Debian's libunistring, which
  # Linux's libgettextpo links: the older rules allow a break between a letter and a following '\',
  # '$', '%' or '+', so that a long string in game codes ("gj\tlbn") was wrapped inside its words.
  # The library is built from Debian's source of the same version, static, into the DLL.
  (cd "$unistring/build" &&
    "$unistring_src/configure" --host=$triple --prefix="$unistring/prefix" --disable-shared --enable-static \
      --disable-threads CC=$triple-gcc-posix &&
    make -j"$jobs" && make install) >"$unistring.log" 2>&1 ||
    { tail -n 40 "$unistring.log"; die "libunistring build failed (log: $unistring.log)"; }
  cp -a "$src" "$work"
  # The library opens PO files by their narrow names, which Windows reads in the ANSI code page:
  # its opens of PO files go through a UTF-8 shim instead, so that a PO file in any folder opens.
  cp "$root/scripts/windows/utf8-fopen.c" "$work/gettext-tools/libgettextpo/"
  sed -i 's|^libgettextpo_la_SOURCES = \\$|&\n  utf8-fopen.c \\|' "$work/gettext-tools/libgettextpo/Makefile.am"
  local f
  for f in src/open-catalog.c src/write-catalog.c libgettextpo/gettext-po.c; do
    awk '{ line[NR] = $0 } /^#include/ { last = NR }
         END { for (i = 1; i <= NR; i++) { print line[i]
               if (i == last) print "FILE *glyphary_fopen_utf8 (const char *name, const char *mode);" } }' \
      "$work/gettext-tools/$f" | sed 's/\bfopen (/glyphary_fopen_utf8 (/' >"$work/shim.new"
    mv "$work/shim.new" "$work/gettext-tools/$f"
  done
  grep -q utf8-fopen.c "$work/gettext-tools/libgettextpo/Makefile.am" || die "libgettextpo: UTF-8 shim not wired"
  # Only gettext-tools is configured, and only its libgettextpo built; there is no iconv for MinGW,
  # and none is needed for PO files in UTF-8. libtool links a static library into a DLL only when
  # told that every dependency may be linked in (pass_all).
  (cd "$work" && autoreconf -f -i && cd gettext-tools &&
    ./configure --host=$triple --prefix="$gettext_prefix" --enable-shared --disable-static \
      --disable-nls --disable-java --disable-csharp --disable-openmp --disable-curses --disable-acl \
      --disable-xattr --without-emacs --without-git --without-cvs --without-bzip2 --without-xz \
      CPPFLAGS="-I$unistring/prefix/include" LDFLAGS="-L$unistring/prefix/lib" lt_cv_deplibs_check_method=pass_all \
      CC=$triple-gcc-posix CXX=$triple-g++-posix &&
    make -j"$jobs" -C libgettextpo &&
    make -C libgettextpo install) >"$work.log" 2>&1 ||
    { tail -n 40 "$work.log"; die "libgettextpo build failed (log: $work.log)"; }
  # The included copy must not have been built instead: the DLL's line breaking is libunistring's,
  # whose entry points since 1.0 end in _v2.
  $triple-nm "$gettext_prefix/bin/libgettextpo-0.dll" | grep -q ' ulc_width_linebreaks_v2$' ||
    die "libgettextpo: built on its own copy of libunistring, not on libunistring $unistring_version (log: $work.log)"
  touch "$gettext_prefix/.complete"
  rm -rf "$work" "$work.log" "$unistring" "$unistring.log"
}

# Hunspell is linked statically into the programs and the test programs: it is small (about 1 MB),
# used by the spelling library alone, and so there is no DLL to ship beside each program and to find
# for every test program under wine. HUNSPELL_STATIC, in its pkg-config flags too, keeps its headers
# from declaring the classes as imported from a DLL.
build_hunspell() {
  [ -f "$hunspell_prefix/.complete" ] && return 0
  say "cross-building Hunspell $hunspell_version into $hunspell_prefix (once)"
  local src work=$cache/work/hunspell
  src=$(fetch_source hunspell "$hunspell_version")
  rm -rf "$work" "$hunspell_prefix"
  mkdir -p "$(dirname "$work")"
  cp -a "$src" "$work"
  # Hunspell opens its files through std::ifstream with the path's narrow bytes, which Windows reads
  # in the ANSI code page. Only a path that starts with \\?\ is taken as UTF-8 and opened by its wide
  # name, and only when built with Microsoft's compiler: the same holds for MinGW, whose libstdc++
  # opens a stream by a wide name too, so that a dictionary in any folder opens.
  sed -i 's/^#if defined(_WIN32) && defined(_MSC_VER)$/#if defined(_WIN32)/' "$work/src/hunspell/csutil.cxx"
  grep -qx '#if defined(_WIN32)' "$work/src/hunspell/csutil.cxx" || die "Hunspell: the wide-name open not enabled"
  # The library alone: no program, no translations, no curses or readline.
  (cd "$work" &&
    ./configure --host=$triple --prefix="$hunspell_prefix" --disable-shared --enable-static --disable-nls \
      --without-ui --without-readline CC=$triple-gcc-posix CXX=$triple-g++-posix CPPFLAGS=-DHUNSPELL_STATIC &&
    make -j"$jobs" -C src/hunspell &&
    make -C src/hunspell install &&
    mkdir -p "$hunspell_prefix/lib/pkgconfig" &&
    sed 's/^Cflags: .*/& -DHUNSPELL_STATIC/' hunspell.pc >"$hunspell_prefix/lib/pkgconfig/hunspell.pc") \
    >"$work.log" 2>&1 || { tail -n 40 "$work.log"; die "Hunspell build failed (log: $work.log)"; }
  grep -q 'HUNSPELL_STATIC' "$hunspell_prefix/lib/pkgconfig/hunspell.pc" || die "Hunspell: no hunspell.pc written"
  touch "$hunspell_prefix/.complete"
  rm -rf "$work" "$work.log"
}

# The Russian dictionary as Debian's binary package installs it, with its copyright file, for the
# package and for the test programs.
fetch_dictionary() {
  [ -f "$dictionary_folder/.complete" ] && return 0
  say "fetching the Russian dictionary, hunspell-ru $dictionary_version, into $dictionary_folder (once)"
  local work=$cache/work/hunspell-ru deb
  rm -rf "$work" "$dictionary_folder"
  mkdir -p "$work" "$dictionary_folder"
  (cd "$work" && apt-get download -qq "hunspell-ru=$dictionary_version") >"$work.log" 2>&1 ||
    { cat "$work.log"; die "the Russian dictionary could not be downloaded (log: $work.log)"; }
  deb=$(find "$work" -maxdepth 1 -name 'hunspell-ru_*.deb' | head -n 1)
  [ -n "$deb" ] || die "the Russian dictionary: apt-get download gave no hunspell-ru package"
  dpkg-deb -x "$deb" "$work/root" || die "the Russian dictionary: $deb does not unpack"
  # The files themselves, where the package installs a link.
  local file
  for file in ru_RU.aff ru_RU.dic; do
    cp -L "$work/root/usr/share/hunspell/$file" "$dictionary_folder/$file" ||
      die "the Russian dictionary: hunspell-ru $dictionary_version has no $file"
  done
  cp "$work/root/usr/share/doc/hunspell-ru/copyright" "$dictionary_folder/copyright" ||
    die "the Russian dictionary: hunspell-ru $dictionary_version has no copyright file"
  head -n 1 "$dictionary_folder/ru_RU.aff" | grep -q '^SET UTF-8' ||
    die "the Russian dictionary: ru_RU.aff is not in UTF-8"
  touch "$dictionary_folder/.complete"
  rm -rf "$work" "$work.log"
}

build_gtest() {
  [ -f "$gtest_prefix/.complete" ] && return 0
  say "cross-building GoogleTest $gtest_version into $gtest_prefix (once)"
  local work=$cache/work/googletest
  rm -rf "$work" "$gtest_prefix"
  cmake -S /usr/src/googletest -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$gtest_prefix" \
    -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF >"$work.log" 2>&1 &&
    cmake --build "$work" --parallel "$jobs" >>"$work.log" 2>&1 &&
    cmake --install "$work" >>"$work.log" 2>&1 ||
    { tail -n 30 "$work.log"; die "GoogleTest build failed (log: $work.log)"; }
  touch "$gtest_prefix/.complete"
  rm -rf "$work" "$work.log"
}

# CLI11 is headers only: Debian's copy serves, set apart so that the cross build finds it in its prefixes.
stage_cli11() {
  [ -f "$cli11_prefix/.complete" ] && return 0
  rm -rf "$cli11_prefix"
  mkdir -p "$cli11_prefix/include" "$cli11_prefix/share/cmake"
  cp -a /usr/include/CLI "$cli11_prefix/include/"
  cp -a /usr/share/cmake/CLI11 "$cli11_prefix/share/cmake/"
  touch "$cli11_prefix/.complete"
}

prefixes() {
  echo "$qt_prefix;$gettext_prefix;$hunspell_prefix;$gtest_prefix;$cli11_prefix"
}

step_build() {
  install_packages
  build_qt
  build_gettextpo
  build_hunspell
  fetch_dictionary
  build_gtest
  stage_cli11
  say "cross-building the programs and the test suites in $build_dir"
  GLYPHARY_WIN_PREFIXES=$(prefixes) cmake --preset win >/dev/null
  cmake --build --preset win --parallel "$jobs"
  place_dictionary
}

# The dictionary beside every program of the build, as in the package, where the programs look for
# it first: the test programs find it there under wine, as glyphary-cli.exe does.
place_dictionary() {
  local folder file
  while IFS= read -r -d '' folder; do
    mkdir -p "$folder/dictionaries"
    for file in ru_RU.aff ru_RU.dic; do
      cmp -s "$dictionary_folder/$file" "$folder/dictionaries/$file" ||
        cp "$dictionary_folder/$file" "$folder/dictionaries/$file"
    done
  done < <(find "$build_dir" \( -path '*/CMakeFiles' -o -path "$build_dir/package" \) -prune -o -name '*.exe' -printf '%h\0' | sort -zu)
}

# The wine prefix lives in the cache too, made once. Fonts: MS Sans Serif and Tahoma from Debian's wine
# fonts (the window's face and the dialogs', with Cyrillic and "№"), Marlett for the frame's glyphs and
# Liberation Mono where Windows has Courier New, each registered as Windows registers its fonts. Qt's
# variables go into the prefix's environment, as wine hands none of them to a program: the suites run
# on the offscreen platform, as on Linux.
# WINEPREFIX is named with the other cache folders, by the version of wine installed.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export WINEARCH=win64
make_wine_prefix() {
  if [ ! -f "$WINEPREFIX/.complete" ]; then
    say "making the wine prefix $WINEPREFIX (once)"
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    local fonts=$WINEPREFIX/drive_c/windows/Fonts key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts'
    local name file
    while IFS='|' read -r name file; do
      cp "$file" "$fonts/"
      wine reg add "$key" /v "$name (TrueType)" /d "$(basename "$file")" /f >/dev/null 2>&1
    done <<FONTS
MS Sans Serif|/usr/share/wine/fonts/ms_sans_serif.ttf
Tahoma|/usr/share/wine/fonts/tahoma.ttf
Tahoma Bold|/usr/share/wine/fonts/tahomabd.ttf
Marlett|/usr/share/wine/fonts/marlett.ttf
Liberation Mono|/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf
Liberation Mono Bold|/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf
FONTS
    wine reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /d offscreen /f >/dev/null 2>&1
    wine reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /d 'C:\windows\Fonts' /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.complete"
  fi
  # The DLLs the programs import, where the build finds them.
  WINEPATH="$(winepath -w "$qt_prefix/bin");$(winepath -w "$gettext_prefix/bin");$(winepath -w "$gtest_prefix/bin")"
  WINEPATH+=";$(winepath -w "$(dirname "$($triple-g++-posix -print-file-name=libstdc++-6.dll)")")"
  WINEPATH+=";$(winepath -w "/usr/$triple/lib")"
  export WINEPATH
  export QT_QPA_FONTDIR=$WINEPREFIX/drive_c/windows/Fonts
}

# wine starts its session processes anew for every program unless one program keeps the session
# alive: a command interpreter reads a pipe whose only writer is a sleeper of this script's, so that
# no other program inherits the pipe's open end and ending the sleeper ends the interpreter.
keepalive_pid=
keepalive_writer=
start_keepalive() {
  [ -z "$keepalive_pid" ] || return 0
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  sleep infinity >"$fifo" &
  keepalive_writer=$!
  wine cmd <"$fifo" >/dev/null 2>&1 &
  keepalive_pid=$!
  rm -f "$fifo"
  # One program in the foreground first, so that the session is up before the tests start.
  wine cmd /c exit >/dev/null 2>&1
}
# Ends the keep-alive and waits until the session is gone, so that the next program starts a session
# of its own (a window needs one started on its screen).
stop_keepalive() {
  if [ -n "$keepalive_pid" ]; then
    kill "$keepalive_writer" 2>/dev/null || true
    wait "$keepalive_pid" 2>/dev/null || true
    keepalive_pid=
    keepalive_writer=
    wineserver -w 2>/dev/null || true
  fi
}
trap stop_keepalive EXIT

# The English and Russian locales, made privately (LOCPATH) without touching the system's: wine takes
# its ANSI code page from the locale, 1252 and 1251.
make_locales() {
  local folder=$cache/locales name
  mkdir -p "$folder"
  for name in en_US ru_RU; do
    [ -d "$folder/$name.UTF-8" ] || localedef -i "$name" -f UTF-8 "$folder/$name.UTF-8"
  done
  export LOCPATH=$folder
}

# The Linux glyphary-cli, to hold the Windows one against.
build_host_cli() {
  local host=$root/build/win-host
  cmake -S "$root" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLYPHARY_BUILD_UI=OFF \
    -DGLYPHARY_BUILD_TESTS=OFF -DGLYPHARY_BUILD_FUZZ=OFF >/dev/null
  cmake --build "$host" --parallel "$jobs" --target glyphary-cli >/dev/null
  echo "$host/cli/glyphary-cli"
}

step_test() {
  install_packages
  [ -f "$build_dir/build.ninja" ] || die "nothing built yet: run scripts/windows.sh build first"
  fetch_dictionary
  place_dictionary
  make_wine_prefix
  make_locales
  start_keepalive
  say "running the Windows tests under wine"
  # With every wine message off, a test program that wine cannot start (a DLL not found) fails at
  # once with nothing in its log; the loader's errors say which DLL it was.
  WINEDEBUG=-all,err+module ctest --preset win
  say "glyphary-cli.exe against the Linux build"
  "$root/scripts/windows/compare-cli.sh" "$(build_host_cli)" "$build_dir/cli/glyphary-cli.exe" "$dictionary_folder"
  stop_keepalive
}

# The DLLs that `file` imports and that are not Windows' own, found where the build found them.
dll_dirs() {
  echo "$qt_prefix/bin" "$gettext_prefix/bin"
  dirname "$($triple-g++-posix -print-file-name=libstdc++-6.dll)"
  echo "/usr/$triple/lib"
}
copy_imports() {
  local file=$1 folder=$2 name dir
  for name in $($triple-objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
    [ -e "$folder/$name" ] && continue
    for dir in $(dll_dirs); do
      if [ -f "$dir/$name" ]; then
        cp "$dir/$name" "$folder/$name"
        copy_imports "$folder/$name" "$folder"
        break
      fi
    done
  done
}

project_version() {
  sed -n 's/^project(glyphary VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt"
}

# The libraries' licences and notices, from the Debian source packages and copyright files they were
# built from: Qt's LGPL-3 beside Glyphary's GPL-3 (LICENSE.txt), and THIRD-PARTY.txt.
stage_licences() {
  local stage=$1 qt_src gettext_src unistring_src hunspell_src mingw_src mingw_version translations_version runtime gcc_source gcc_upstream
  command -v python3 >/dev/null || die "package: python3 is needed to write THIRD-PARTY.txt"
  qt_src=$(fetch_source qt6-base "$qt_version")
  gettext_src=$(fetch_source gettext "$gettext_version")
  unistring_src=$(fetch_source libunistring "$unistring_version")
  hunspell_src=$(fetch_source hunspell "$hunspell_version")
  mingw_version=$(dpkg-query -W -f='${source:Version}' mingw-w64-x86-64-dev)
  mingw_src=$(fetch_source mingw-w64 "$mingw_version")
  translations_version=$(dpkg-query -W -f='${source:Version}' qt6-translations-l10n)
  # libstdc++ and libgcc come with the compiler, built from GCC's own source package.
  runtime=gcc-mingw-w64-x86-64-posix-runtime
  gcc_source=$(dpkg-query -W -f='${Built-Using}' "$runtime" | sed -n 's/^\(gcc-[0-9]*\) (= \(.*\))$/\1 \2/p')
  [ -n "$gcc_source" ] || die "package: $runtime does not say which GCC source it was built from"
  gcc_upstream=${gcc_source#* }
  gcc_upstream=${gcc_upstream%%-*}
  python3 "$root/scripts/windows/third-party.py" "$stage/THIRD-PARTY.txt.new" \
    --qt "$qt_src" "$qt_version" --translations "$translations_version" \
    --gettext "$gettext_src" "$gettext_version" --unistring "$unistring_src" "$unistring_version" \
    --hunspell "$hunspell_src" "$hunspell_version" --dictionary "$dictionary_folder/copyright" "$dictionary_version" \
    --mingw "$mingw_src" "$mingw_version" \
    --gcc "/usr/share/doc/$runtime/copyright" "$gcc_upstream" \
    "gcc-mingw-w64 $(dpkg-query -W -f='${source:Version}' "$runtime") (from $gcc_source)" \
    --project "$(project_version)" https://glyphary.example.org/
  sed 's/$/\r/' "$stage/THIRD-PARTY.txt.new" >"$stage/THIRD-PARTY.txt"
  rm "$stage/THIRD-PARTY.txt.new"
  sed 's/$/\r/' "$qt_src/LICENSES/LGPL-3.0-only.txt" >"$stage/LGPL-3.txt"
  # Hunspell's other two licences, beside the GPL it is used under here.
  sed 's/$/\r/' "$hunspell_src/COPYING.MPL" >"$stage/MPL-1.1.txt"
  sed 's/$/\r/' "$hunspell_src/COPYING.LESSER" >"$stage/LGPL-2.1.txt"
}

step_package() {
  install_packages
  [ -f "$build_dir/app/glyphary.exe" ] || die "nothing built yet: run scripts/windows.sh build first"
  local version name out stage
  version=$(project_version)
  name=glyphary-$version-win64
  out=$build_dir/package
  stage=$out/$name
  say "packaging $name"
  rm -rf "$out"
  mkdir -p "$stage/platforms" "$stage/styles" "$stage/translations" "$stage/dictionaries"
  cp "$build_dir/app/glyphary.exe" "$build_dir/cli/glyphary-cli.exe" "$stage/"
  cp "$qt_prefix/plugins/platforms/qwindows.dll" "$stage/platforms/"
  cp "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
  local file
  for file in "$stage"/*.exe "$stage"/platforms/*.dll "$stage"/styles/*.dll; do
    copy_imports "$file" "$stage"
  done
  cp /usr/share/qt6/translations/qtbase_ru.qm "$stage/translations/"
  # The dictionary as Debian installs it: UTF-8, LF line ends, which Hunspell reads as they are.
  fetch_dictionary
  cp "$dictionary_folder/ru_RU.aff" "$dictionary_folder/ru_RU.dic" "$stage/dictionaries/"
  cp "$root/data/windows/qt.conf" "$stage/"
  # Text files with Windows line ends, so that Notepad shows them as written.
  sed 's/$/\r/' "$root/LICENSE" >"$stage/LICENSE.txt"
  bash "$root/scripts/windows/readme-txt.sh" "$root/README.ru.md" "$root/README.md" >"$stage/README.txt"
  stage_licences "$stage"
  find "$stage" \( -name '*.exe' -o -name '*.dll' \) -exec $triple-strip --strip-unneeded {} +
  (cd "$out" && zip -q -r -9 -X "$name.zip" "$name")
  # The installer installs, checks and removes exactly the files of the folder.
  "$root/scripts/windows/nsis-files.sh" "$stage" "$out/files.nsh"
  makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DFILES="$out/files.nsh" \
    -DICON="$root/data/icons/glyphary.ico" -DOUTFILE="$out/$name-setup.exe" \
    "$root/data/windows/glyphary.nsi" >/dev/null
  say "made $out/$name.zip ($(du -k "$out/$name.zip" | cut -f1) KiB) and" \
    "$out/$name-setup.exe ($(du -k "$out/$name-setup.exe" | cut -f1) KiB)"
  check_package "$out" "$name"
}

# The resource types a Windows program carries, in hexadecimal, one a line.
resource_types() {
  $triple-objdump -p "$1" | sed -n '/^The .rsrc Resource Directory section/,/^$/s/^[0-9a-f]*   Entry: ID: 0x0*\([0-9a-f]*\),.*/\1/p'
}

# The content of every file of a folder but the uninstaller, by checksum.
folder_sums() {
  (cd "$1" && find . -type f ! -name uninstall.exe -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum)
}

# A value of the registry as `reg query` prints it, or nothing; no name: the key's default value.
registry_value() {
  local name=${2:-(Default)} which=(/v "${2:-}")
  [ -n "${2:-}" ] || which=(/ve)
  wine reg query "$1" "${which[@]}" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$name *REG_[A-Z_]* *//p"
}

# A virtual screen for the programs that the installer's checks start: glyphary.exe needs one to run
# on the windows platform, the only one the package ships. It is there before wine's session starts,
# so that the session's windows go to it.
screen_pid=
start_screen() {
  local display
  display=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display" >/dev/null 2>&1 &
  screen_pid=$!
  for _ in $(seq 50); do [ -s "$display" ] && break; sleep 0.1; done
  [ -s "$display" ] || die "no virtual screen (Xvfb)"
  export DISPLAY=:$(cat "$display")
  rm -f "$display"
}
stop_screen() {
  if [ -n "$screen_pid" ]; then
    kill "$screen_pid" 2>/dev/null || true
    wait "$screen_pid" 2>/dev/null || true
    screen_pid=
    unset DISPLAY
  fi
}

# The glyphary.exe that the upgrade check starts from the install folder, ended (on failure too, or
# wine's session would wait for it).
running=
stop_running() {
  if [ -n "$running" ]; then
    kill "$running" 2>/dev/null || true
    wait "$running" 2>/dev/null || true
    running=
  fi
}

# What the zip holds runs on its own (no DLL from the build's folders), carries its resources and
# licences, and the installer installs, upgrades only what no program holds, and uninstalls without
# leaving anything behind.
check_package() {
  local out=$1 name=$2 folder
  make_wine_prefix
  folder=$(mktemp -d)
  (cd "$folder" && unzip -q "$out/$name.zip")
  local app=$folder/$name
  local program type
  # 14 the icon group, 16 the version information, 24 the manifest.
  for program in glyphary.exe glyphary-cli.exe; do
    for type in e 10 18; do
      resource_types "$app/$program" | grep -qx "$type" ||
        die "package: $program carries no resource of type $((16#$type))"
    done
  done
  say "package: both programs carry their icon, version information and manifest"
  check_licences "$app" "the zip"

  local version
  version=$(WINEPATH= wine "$app/glyphary-cli.exe" --version 2>/dev/null | tr -d '\r')
  [ "$version" = "glyphary-cli $(project_version)" ] || die "package: glyphary-cli.exe --version gave '$version'"
  # The window program from the zip on its own DLLs, the windows platform plugin and style included,
  # in a session of its own on the virtual screen.
  wineserver -w
  WINEPATH= "$root/scripts/windows/window-check.sh" "$app/glyphary.exe"
  say "package: both programs run from the zip alone"
  wineserver -w
  trap 'stop_running; stop_keepalive; stop_screen' EXIT
  start_screen
  start_keepalive

  local installed='C:\Program Files\Glyphary' unix_installed waited setup=$out/$name-setup.exe
  unix_installed=$(winepath -u "$installed")
  local shortcut=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Glyphary.lnk
  local desktop=$WINEPREFIX/drive_c/users/Public/Desktop/Glyphary.lnk
  local uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Glyphary'
  local open_with_key='HKLM\Software\Classes\Applications\glyphary.exe\shell\open\command'
  wine "$setup" /S >/dev/null 2>&1 || die "installer: a silent install failed"
  [ -f "$unix_installed/glyphary.exe" ] && [ -f "$unix_installed/platforms/qwindows.dll" ] ||
    die "installer: nothing installed in $installed"
  [ -f "$shortcut" ] || die "installer: no Start-menu entry Glyphary"
  [ -f "$desktop" ] || die "installer: no desktop shortcut Glyphary"
  check_licences "$unix_installed" "$installed"
  local value expected
  for value in "DisplayVersion=$(project_version)" "Publisher=Glyphary developers" \
      "InstallLocation=$installed" "DisplayIcon=$installed\\glyphary.exe,0"; do
    expected=${value#*=}
    [ "$(registry_value "$uninstall_key" "${value%%=*}")" = "$expected" ] ||
      die "installer: the uninstall entry's ${value%%=*} is '$(registry_value "$uninstall_key" "${value%%=*}")', not '$expected'"
  done
  # The size in KiB, as a DWORD: at least the zip's unpacked size.
  local size unpacked
  size=$(registry_value "$uninstall_key" EstimatedSize)
  unpacked=$(du -sk "$app" | cut -f1)
  [ -n "$size" ] && [ $((size)) -ge $((unpacked * 9 / 10)) ] ||
    die "installer: the uninstall entry's EstimatedSize is '$size' for $unpacked KiB"
  [ -z "$(registry_value "$open_with_key")" ] ||
    die "installer: the Open-with entry was made without being asked for"
  say "installer: installs the programs, the licences, a Start-menu entry and a complete uninstall entry"

  # An older install: every file differs from the package's by two bytes at its end, which the
  # programs do not read. While glyphary.exe runs from it, an upgrade changes nothing.
  local file
  while IFS= read -r -d '' file; do
    printf '\r\n' >>"$file"
  done < <(find "$unix_installed" -type f ! -name uninstall.exe -print0)
  folder_sums "$unix_installed" >"$folder/older.sums"
  folder_sums "$app" >"$folder/package.sums"
  wine "$unix_installed/glyphary.exe" -platform windows >/dev/null 2>&1 &
  running=$!
  waited=0
  until grep -q 'Qt6Core.dll' "/proc/$running/maps" 2>/dev/null; do
    sleep 0.5
    waited=$((waited + 1))
    [ $waited -lt 120 ] || die "installer check: glyphary.exe did not start from $installed"
  done
  local status=0
  wine "$setup" /S >/dev/null 2>&1 || status=$?
  [ $status -ne 0 ] || die "installer: a silent upgrade while glyphary.exe runs exited 0"
  folder_sums "$unix_installed" | cmp -s - "$folder/older.sums" ||
    die "installer: a silent upgrade while glyphary.exe runs changed files"
  say "installer: refuses a silent upgrade while glyphary.exe runs (status $status), no file changed"
  # The uninstaller too. Run in place (_?=, which takes a path without spaces), it is the program
  # whose status this is.
  status=0
  wine "$unix_installed/uninstall.exe" /S "_?=$(winepath -s "$installed")" >/dev/null 2>&1 || status=$?
  [ $status -ne 0 ] || die "uninstaller: a silent uninstall while glyphary.exe runs exited 0"
  folder_sums "$unix_installed" | cmp -s - "$folder/older.sums" ||
    die "uninstaller: a silent uninstall while glyphary.exe runs changed files"
  wine reg query "$uninstall_key" >/dev/null 2>&1 ||
    die "uninstaller: a silent uninstall while glyphary.exe runs removed the uninstall entry"
  say "uninstaller: refuses a silent uninstall while glyphary.exe runs (status $status), no file changed"
  stop_running
  # Closed, the upgrade goes through, here with the Open-with entry asked for.
  wine "$setup" /S /OPENWITH >/dev/null 2>&1 || die "installer: a silent upgrade after glyphary.exe closed failed"
  folder_sums "$unix_installed" | cmp -s - "$folder/package.sums" ||
    die "installer: the upgrade did not replace every file by the package's"
  [ "$(registry_value "$open_with_key")" = "\"$installed\\glyphary.exe\" \"%1\"" ] ||
    die "installer: /OPENWITH made no Open-with entry"
  wine reg query 'HKLM\Software\Classes\.exe\OpenWithProgids' /v Glyphary.GameExecutable >/dev/null 2>&1 ||
    die "installer: /OPENWITH listed no ProgID for .exe files"
  say "installer: once glyphary.exe is closed, the upgrade replaces every file"

  # The uninstaller copies itself away and runs from there; its work is done when the folder is gone.
  wine "$unix_installed/uninstall.exe" /S >/dev/null 2>&1
  waited=0
  while [ -e "$unix_installed" ] || [ -e "$shortcut" ] || [ -e "$desktop" ]; do
    sleep 1
    waited=$((waited + 1))
    [ $waited -lt 60 ] ||
      die "installer: the uninstaller left $(find "$unix_installed" "$shortcut" "$desktop" 2>/dev/null | head -n 3)"
  done
  ! wine reg query "$uninstall_key" >/dev/null 2>&1 || die "uninstaller: the uninstall entry is still there"
  ! wine reg query 'HKLM\Software\Classes\Applications\glyphary.exe' >/dev/null 2>&1 ||
    die "uninstaller: the Open-with entry is still there"
  ! wine reg query 'HKLM\Software\Classes\Glyphary.GameExecutable' >/dev/null 2>&1 ||
    die "uninstaller: the ProgID Glyphary.GameExecutable is still there"
  ! wine reg query 'HKLM\Software\Classes\.exe\OpenWithProgids' /v Glyphary.GameExecutable >/dev/null 2>&1 ||
    die "uninstaller: .exe files still list Glyphary.GameExecutable"
  rm -rf "$folder"
  stop_keepalive
  stop_screen
  say "uninstaller: removes the programs, the entries and the Open-with entry"
}

# The licences in a folder of the package: Glyphary's GPL-3, Qt's LGPL-3, Hunspell's MPL-1.1 and
# LGPL-2.1, a notice for every DLL and for what is built into the programs or read by them.
check_licences() {
  local folder=$1 where=$2 file dll
  for file in LICENSE.txt LGPL-3.txt MPL-1.1.txt LGPL-2.1.txt THIRD-PARTY.txt dictionaries/ru_RU.aff dictionaries/ru_RU.dic; do
    [ -s "$folder/$file" ] || die "package: no $file in $where"
  done
  grep -q 'GNU GENERAL PUBLIC LICENSE' "$folder/LICENSE.txt" || die "package: LICENSE.txt in $where is not the GPL"
  grep -q 'GNU LESSER GENERAL PUBLIC LICENSE' "$folder/LGPL-3.txt" || die "package: LGPL-3.txt in $where is not the LGPL"
  grep -q 'Version 2.1, February 1999' "$folder/LGPL-2.1.txt" || die "package: LGPL-2.1.txt in $where is not the LGPL 2.1"
  grep -q 'MOZILLA PUBLIC LICENSE' "$folder/MPL-1.1.txt" || die "package: MPL-1.1.txt in $where is not the MPL"
  for file in 'Hunspell, the spelling library' 'Copyright (C) 2002-2022' 'dictionaries\ru_RU.dic' \
      'Alexander I. Lebedev'; do
    grep -qF "$file" "$folder/THIRD-PARTY.txt" || die "package: THIRD-PARTY.txt in $where lacks '$file'"
  done
  while IFS= read -r -d '' dll; do
    grep -qF "$(basename "$dll")" "$folder/THIRD-PARTY.txt" ||
      die "package: THIRD-PARTY.txt in $where says nothing of $(basename "$dll")"
  done < <(find "$folder" -name '*.dll' -print0)
  grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$folder/THIRD-PARTY.txt" ||
    die "package: THIRD-PARTY.txt in $where lacks the GCC Runtime Library Exception"
}

# The window from the zip with the Russian view ticked, for the README: docs/screenshot-windows.png;
# misspelt words underlined by the zip's dictionary: docs/screenshot-windows-spelling.png; and the installer's licence page under a Russian and an English wine: docs/installer-ru.png and
# docs/installer-en.png.
step_shot() {
  install_packages
  local app=$build_dir/package/glyphary-$(project_version)-win64
  [ -f "$app/glyphary.exe" ] || die "nothing packaged yet: run scripts/windows.sh package first"
  make_wine_prefix
  make_locales
  wineserver -w
  WINEPATH= "$root/scripts/windows/window-check.sh" "$app/glyphary.exe" "$root/docs/screenshot-windows.png"
  local locale
  for locale in ru_RU en_US; do
    wineserver -w
    "$root/scripts/windows/installer-shot.sh" "$app-setup.exe" "$locale.UTF-8" \
      "$root/docs/installer-${locale%_*}.png"
  done
  wineserver -w
}

steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(build test package)
for step in "${steps[@]}"; do
  case "$step" in
    build) step_build ;;
    test) step_test ;;
    package) step_package ;;
    shot) step_shot ;;
    *) die "unknown step '$step' (build, test, package; shot)" ;;
  esac
done
