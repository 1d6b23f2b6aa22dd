# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows resources of a program: its icon, version information and manifest, compiled by windres.
enable_language(RC)

set(GLYPHARY_WINDOWS_DATA_DIR "${CMAKE_CURRENT_LIST_DIR}")

# Links the resource script `script` (in data/windows) into `target`. The script is compiled in a
# library of its own, so that none of the program's compiler options and definitions reach windres.
# The version comes from the project, by a header made at configure time.
function(glyphary_windows_resources target script)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}-resources")
  configure_file("${GLYPHARY_WINDOWS_DATA_DIR}/version.h.in" "${dir}/version.h" @ONLY)
  set(source "${GLYPHARY_WINDOWS_DATA_DIR}/${script}")
  add_library(${target}-resources OBJECT "${source}")
  target_include_directories(${target}-resources PRIVATE
    "${dir}" "${GLYPHARY_WINDOWS_DATA_DIR}" "${PROJECT_SOURCE_DIR}/data/icons")
  # windres reads the icon and the manifest itself: a change to either remakes the resources.
  set_source_files_properties("${source}" PROPERTIES OBJECT_DEPENDS
    "${GLYPHARY_WINDOWS_DATA_DIR}/version_info.rc;${GLYPHARY_WINDOWS_DATA_DIR}/glyphary.manifest;${PROJECT_SOURCE_DIR}/data/icons/glyphary.ico")
  target_link_libraries(${target} PRIVATE ${target}-resources)
endfunction()
