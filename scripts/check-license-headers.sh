#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails on any source (C++, CMake, shell) that does not open with the licence line and a line saying
# what it is for: "// SPDX-License-Identifier: GPL-3.0-or-later" in C++, "# ..." in CMake and shell,
# after the shebang line where there is one. Usage: check-license-headers.sh [source folder]
set -euo pipefail

root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root"
licence='SPDX-License-Identifier: GPL-3.0-or-later'

# Our files: what git knows (committed or new, never ignored), or every file when there is no git.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1 && [ "$(git rev-parse --show-toplevel)" = "$root" ]; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard | sort -u)
else
  mapfile -t files < <(find . -path ./build -prune -o -path ./.git -prune -o -type f -print | sed 's#^\./##' | sort)
fi

checked=0
bad=0
for file in "${files[@]}"; do
  [ -f "$file" ] || continue
  case "$file" in
    *.cpp | *.h) mark='//' ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake | *.sh) mark='#' ;;
    fuzz/corpus/*) continue ;;
    *)
      # Scripts without an extension are known by their shebang line.
      [ "$(head -c 2 "$file" | tr -d '\000')" = '#!' ] || continue  # binary files may begin with NUL
      mark='#'
      ;;
  esac
  checked=$((checked + 1))
  first=1
  [ "$(head -c 2 "$file")" = '#!' ] && first=2
  licence_line=$(sed -n "${first}p" "$file")
  purpose_line=$(sed -n "$((first + 1))p" "$file")
  if [ "$licence_line" != "$mark $licence" ]; then
    echo "$file:$first: the licence line '$mark $licence' is missing"
    bad=$((bad + 1))
  elif ! [[ "$purpose_line" == "$mark "?* ]]; then
    echo "$file:$((first + 1)): a '$mark' line saying what the file is for must follow the licence line"
    bad=$((bad + 1))
  fi
done

if [ "$bad" -ne 0 ]; then
  echo "licence headers: $bad of $checked sources fail"
  exit 1
fi
echo "licence headers: $checked sources checked"
