#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails where the window's features lean on each other or on the form: two files of ui/ that include
# each other's headers, or a file other than main.cpp and program.cpp that includes main.h. (The
# folders' own layering, core below exchange below cli and the toolkit below the window, is kept by
# the targets' include paths: a header from above does not compile.) Usage: check-layers.sh [root]
set -euo pipefail

root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root/ui"
bad=0

# "file stem" -> the stems of ui/ headers it includes, one pair a line.
edges=$(for file in *.cpp *.h; do
          [ -f "$file" ] || continue
          sed -n -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"/]+)\.h".*/\1/p' "$file" |
            while read -r stem; do
              if [ -f "$stem.h" ] && [ "$stem" != "${file%.*}" ]; then
                echo "${file%.*} $stem"
              fi
            done
        done | sort -u)

while read -r from to; do
  [ -n "$from" ] || continue
  if grep -qx "$to $from" <<<"$edges" && [[ "$from" < "$to" ]]; then
    echo "check-layers: ui/$from.* and ui/$to.* include each other's headers"
    bad=1
  fi
  if [ "$to" = main ] && [ "$from" != main ] && [ "$from" != program ]; then
    echo "check-layers: ui/$from.* includes main.h; hand the feature what it needs from the form instead"
    bad=1
  fi
done <<<"$edges"

if [ "$bad" -ne 0 ]; then
  exit 1
fi
echo "check-layers: clean"
