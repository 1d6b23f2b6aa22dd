#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the installer's list of files, read off the package's folder, as macros for glyphary.nsi: the
# files to install, the check that each one already installed can be replaced, and their removal.
#   nsis-files.sh STAGE_FOLDER OUTPUT.nsh
set -euo pipefail
stage=$1
output=$2
[ -d "$stage" ] || { echo "nsis-files: no folder $stage" >&2; exit 1; }

mapfile -t files < <(cd "$stage" && find . -type f -printf '%P\n' | LC_ALL=C sort)
mapfile -t folders < <(cd "$stage" && find . -mindepth 1 -type d -printf '%P\n' | LC_ALL=C sort -r)
windows() { printf '%s' "${1//\//\\}"; }

{
  echo "; The package's files, made by scripts/windows/nsis-files.sh from $(basename "$stage")."
  echo '!macro GLYPHARY_INSTALL_FILES'
  current=-
  for file in "${files[@]}"; do
    folder=$(dirname "$file")
    [ "$folder" = . ] && folder=
    if [ "$folder" != "$current" ]; then
      echo "  SetOutPath \"\$INSTDIR${folder:+\\$(windows "$folder")}\""
      current=$folder
    fi
    echo "  File \"\${STAGE}\\$(windows "$file")\""
  done
  echo '  SetOutPath "$INSTDIR"'
  echo '!macroend'
  echo '!macro GLYPHARY_CHECK_FILES'
  for file in "${files[@]}"; do
    echo "  !insertmacro GLYPHARY_CHECK_FILE \"$(windows "$file")\""
  done
  echo '!macroend'
  echo '!macro GLYPHARY_DELETE_FILES'
  for file in "${files[@]}"; do
    echo "  Delete \"\$INSTDIR\\$(windows "$file")\""
  done
  for folder in "${folders[@]}"; do
    echo "  RMDir \"\$INSTDIR\\$(windows "$folder")\""
  done
  echo '!macroend'
} >"$output"
