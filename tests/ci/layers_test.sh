#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that the layering check passes the tree as it stands and catches each kind of lean: two
# features including each other's headers, and a feature including the form's header.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

"$root/scripts/check-layers.sh" "$root" >/dev/null || { echo "FAIL: the tree itself"; failures=$((failures + 1)); }

# expect_caught NAME TEXT FILE LINE...: a scratch copy of ui/ with LINE appended to FILE, one pair at a
# time, must fail with TEXT in the output.
expect_caught() {
  local name=$1 text=$2 output
  shift 2
  rm -rf "$work/tree" && mkdir -p "$work/tree" && cp -r "$root/ui" "$work/tree/"
  while [ $# -gt 0 ]; do
    echo "$2" >>"$work/tree/ui/$1"
    shift 2
  done
  if output=$("$root/scripts/check-layers.sh" "$work/tree" 2>&1); then
    echo "FAIL: $name: passed"
    failures=$((failures + 1))
  elif ! grep -qF "$text" <<<"$output"; then
    echo "FAIL: $name: said: $output"
    failures=$((failures + 1))
  fi
}

expect_caught "features include each other" "ui/record_marks.* and ui/take_back.* include each other's headers" \
  take_back.cpp '#include "record_marks.h"' record_marks.h '#include "take_back.h"'
expect_caught "a feature includes the form" "ui/find_and_go_to.* includes main.h" \
  find_and_go_to.cpp '#include "main.h"'

[ "$failures" -eq 0 ] || exit 1
echo "layers: all cases passed"
