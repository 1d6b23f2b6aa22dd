#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Lint: the licence header of every source, the window's layering, clang-format on every source of ours, clang-tidy on our
# own .cpp files. Fails on any finding and ends with a count of findings per file and check.
# Usage: scripts/lint.sh <build folder with compile_commands.json>   (JOBS=n sets the parallelism, 4)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 1 ] || ! [ -f "$1/compile_commands.json" ]; then
  echo "usage: scripts/lint.sh <build folder with compile_commands.json>" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
jobs=${JOBS:-4}
folders=(core spelling exchange cli ui app tests bench fuzz)

pick() {
  local tool
  for tool in "$@"; do
    if command -v "$tool" >/dev/null; then
      echo "$tool"
      return
    fi
  done
  echo "lint: none of $* is installed" >&2
  exit 2
}
format=$(pick clang-format-14 clang-format)
tidy=$(pick clang-tidy-14 clang-tidy)

# Our sources: what git knows (committed or new, never ignored), or every file when there is no git.
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files --cached --others --exclude-standard -- "${folders[@]}" |
                           grep -E '\.(cpp|h)$' | sort -u)
else
  mapfile -t sources < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort)
fi
existing=()
for file in "${sources[@]}"; do
  [ -f "$file" ] && existing+=("$file")
done
sources=("${existing[@]}")
if [ ${#sources[@]} -eq 0 ]; then
  echo "lint: no sources found under ${folders[*]}" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

echo "== licence headers"
"$root/scripts/check-license-headers.sh" "$root" || status=1

echo "== layers of the window"
"$root/scripts/check-layers.sh" "$root" || status=1

echo "== clang-format ($format), ${#sources[@]} files"
: >"$work/format.log"
for file in "${sources[@]}"; do
  if ! "$format" --dry-run -Werror "$file" >>"$work/format.log" 2>&1; then
    echo "$file" >>"$work/format.files"
  fi
done
if [ -s "$work/format.log" ]; then
  cat "$work/format.log"
  status=1
fi

# clang-tidy needs each file's flags: take the .cpp files that the build folder compiles.
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep -E '\.cpp$' |
                       while read -r file; do
                         grep -Fq "\"$root/$file\"" "$build/compile_commands.json" && echo "$file"
                       done)
mapfile -t unbuilt < <(printf '%s\n' "${sources[@]}" | grep -E '\.cpp$' | grep -Fvx -f <(printf '%s\n' "${units[@]}"))
echo "== clang-tidy ($tidy), ${#units[@]} files"
if [ ${#unbuilt[@]} -gt 0 ]; then
  echo "lint: not compiled in $build, so not checked by clang-tidy: ${unbuilt[*]}"
fi
header_filter="^$root/($(IFS='|'; echo "${folders[*]}"))/"
export tidy build header_filter work
# shellcheck disable=SC2016  # the inner script expands its own variables
printf '%s\n' "${units[@]}" | xargs -r -P "$jobs" -n 1 bash -c '
  log="$work/tidy.$(echo "$1" | tr / _).log"
  "$tidy" -p "$build" --quiet --warnings-as-errors="*" --header-filter="$header_filter" \
      --extra-arg=-Wno-unknown-warning-option "$1" >"$log" 2>&1 || echo "$1" >>"$work/tidy.failed"
' lint-tidy
cat "$work"/tidy.*.log 2>/dev/null | grep -v -E '^[0-9]+ (warnings?|errors?) generated\.$' || true
if [ -s "$work/tidy.failed" ]; then
  status=1
fi

# Summary: one line per file and check, each finding counted once even when several files include it.
# Under pipefail a grep or cat that finds nothing fails; a clean run must not end the script here.
{
  { cat "$work"/tidy.*.log 2>/dev/null || true; } |
    sed -n -E 's#^([^ :]+):([0-9]+):([0-9]+): (warning|error): .*\[([^]]+)\]$#\1 \2 \3 \5#p' |
    sed -E 's/,-warnings-as-errors//' | sort -u | awk '{ sub("^'"$root"'/", "", $1); print $1, $4 }'
  { grep -E '^[^ :]+:[0-9]+:[0-9]+: (warning|error): code should be clang-formatted' "$work/format.log" || true; } |
    sed -E 's#^([^:]+):.*#\1 clang-format#'
} | sort | uniq -c | sort -k2,2 -k1,1nr >"$work/summary"
if [ -s "$work/summary" ]; then
  echo "== findings per file and check"
  awk '{ printf "%5d  %-40s %s\n", $1, $2, $3 }' "$work/summary"
fi
if [ "$status" -ne 0 ]; then
  echo "lint: failed" >&2
  exit 1
fi
echo "lint: clean"
