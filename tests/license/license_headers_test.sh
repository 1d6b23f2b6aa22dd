#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the licence header check on a folder of small examples, each either passed or named as failing,
# and then on the project's own sources. Usage: license_headers_test.sh <checker> <source folder>
set -uo pipefail

checker=$1
sources=$2
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
licence='SPDX-License-Identifier: GPL-3.0-or-later'

# name | content (printf format) | verdict
cases=(
  "good.cpp|// $licence\n// What it is for.\nint x;\n|pass"
  "good.h|// $licence\n// What it is for.\n#pragma once\n|pass"
  "tool.sh|#!/usr/bin/env bash\n# $licence\n# What it is for.\n|pass"
  "CMakeLists.txt|# $licence\n# What it is for.\n|pass"
  "cmake/rules.cmake|# $licence\n# What it is for.\n|pass"
  ".ci/run|#!/bin/sh\n# $licence\n# What it is for.\n|pass"
  "notes.txt|no header here\n|pass"
  "data/icon.xpm|/* XPM */\n|pass"
  "fuzz/corpus/t/input|#!odd bytes\n|pass"
  "bare.cpp|// What it is for.\nint x;\n|fail"
  "hash.h|# $licence\n// What it is for.\n|fail"
  "before_shebang.sh|# $licence\n#!/usr/bin/env bash\n# What it is for.\n|fail"
  "no_purpose.cmake|# $licence\nset(x 1)\n|fail"
  "sub/CMakeLists.txt|# $licence\n|fail"
  "scripts/run|#!/usr/bin/env bash\necho hi\n|fail"
  "later.cpp|// What it is for.\n// $licence\n|fail"
)
tree="$work/tree"
for entry in "${cases[@]}"; do
  IFS='|' read -r name content _ <<<"$entry"
  mkdir -p "$tree/$(dirname "$name")"
  # shellcheck disable=SC2059  # the content is the format
  printf "$content" >"$tree/$name"
done

output=$(bash "$checker" "$tree" 2>&1)
status=$?
[ "$status" -ne 0 ] || fail "the checker passed a tree with bad headers"
for entry in "${cases[@]}"; do
  IFS='|' read -r name _ verdict <<<"$entry"
  if grep -q "^$name:" <<<"$output"; then
    [ "$verdict" = fail ] || fail "$name was named as failing: $(grep "^$name:" <<<"$output")"
  else
    [ "$verdict" = pass ] || fail "$name was not named as failing"
  fi
done

# The project's own sources, every one of them.
if ! bash "$checker" "$sources"; then
  fail "sources of the project lack their licence header"
fi

if [ "$failures" -ne 0 ]; then
  echo "$output"
  echo "$failures check(s) failed"
  exit 1
fi
echo "licence header checks passed"
