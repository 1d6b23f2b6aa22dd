#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The COMMANDS section of glyphary-cli's manual page, from each command's --help, for help2man.
# Usage: man_commands.sh <glyphary-cli> <output>
set -euo pipefail
program=$1
{
  echo "[COMMANDS]"
  for command in list export import check merge table; do
    echo ".SS $command"
    echo ".nf"
    "$program" "$command" --help | sed -e 's/\\/\\e/g' -e 's/^\([.'"'"']\)/\\\&\1/'
    echo ".fi"
  done
} >"$2"
