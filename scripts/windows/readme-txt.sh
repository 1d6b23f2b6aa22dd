#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the Windows package's README.txt to standard output: the user sections of each README given,
# in that order, as plain text with Windows line ends, so that Notepad shows them as written.
#   readme-txt.sh README.ru.md README.md >README.txt
# A README's user sections are all it holds above its links to the longer pages under docs/, the
# heading "## Further reading" (English) or "## Подробнее" (Russian); a README without one is an error.
set -euo pipefail
export LC_ALL=C.UTF-8
[ $# -gt 0 ] || { echo "usage: readme-txt.sh README.md..." >&2; exit 2; }

# user_sections FILE: the lines above the first heading of the longer pages, without the line that
# links the other language's README and without pictures, with Markdown's inline marks taken out.
user_sections() {
  local file=$1
  [ -f "$file" ] || { echo "readme-txt: no file $file" >&2; return 1; }
  grep -Eq '^## (Further reading|Подробнее)$' "$file" ||
    { echo "readme-txt: $file has no heading \"## Further reading\" or \"## Подробнее\"" >&2; return 1; }
  sed -E -e '/^## (Further reading|Подробнее)$/,$d' \
    -e '/^(По-русски|In English): \[/d' -e '/^!\[/d' \
    -e 's/\*\*([^*]+)\*\*/\1/g' -e 's/`([^`]*)`/\1/g' -e 's/\[([^]]*)\]\([^)]*\)/\1/g' "$file"
}

# plain: headings underlined (= for the title, - for the sections), runs of blank lines made one,
# and no blank lines at the end; every line ends in CR LF.
plain() {
  local line blank=0 started=0 marks
  while IFS= read -r line; do
    if [ -z "$line" ]; then
      blank=1
      continue
    fi
    if [ "$started" = 1 ] && [ "$blank" = 1 ]; then
      printf '\r\n'
    fi
    started=1
    blank=0
    if [[ $line =~ ^(#+)\ (.*)$ ]]; then
      line=${BASH_REMATCH[2]}
      marks=$(printf '%*s' "${#line}" '')
      if [ "${#BASH_REMATCH[1]}" = 1 ]; then
        marks=${marks// /=}
      else
        marks=${marks// /-}
      fi
      printf '%s\r\n%s\r\n' "$line" "$marks"
    else
      printf '%s\r\n' "$line"
    fi
  done
}

first=1
for readme in "$@"; do
  text=$(user_sections "$readme")
  [ "$first" = 1 ] || printf '\r\n\r\n'
  first=0
  printf '%s\n' "$text" | plain
done
