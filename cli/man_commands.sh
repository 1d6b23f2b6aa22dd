#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The COMMANDS section of glyphary-cli's manual page, from each command's --help, for help2man; the
# commands are those that the program's own --help lists.
# Usage: man_commands.sh <glyphary-cli> <output>
set -euo pipefail
program=$1
mapfile -t commands < <("$program" --help | sed -n '/^Subcommands:$/,$ s/^  \([a-z][a-z-]*\)\( .*\)\{0,1\}$/\1/p')
if [ ${#commands[@]} -eq 0 ]; then
  echo "man_commands.sh: $program --help lists no commands" >&2
  exit 1
fi
{
  echo "[COMMANDS]"
  for command in "${commands[@]}"; do
    echo ".SS $command"
    echo ".nf"
    "$program" "$command" --help | sed -e 's/\\/\\e/g' -e 's/^\([.'"'"']\)/\\\&\1/'
    echo ".fi"
  done
} >"$2"
