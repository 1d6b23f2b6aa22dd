#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when the last ctest run in a build folder skipped a test that is not on the allow-list
# .ci/allowed-skips: a skip is a test that did not run, and a green run must mean that all of them ran.
# It finds ctest's own skips (SKIP_RETURN_CODE, and GoogleTest's GTEST_SKIP, which ctest marks
# skipped) and disabled tests in the JUnit report, and QtTest's QSKIP lines, which ctest counts as
# passed, in the full test log. Usage: check-skips.sh <build folder>
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: check-skips.sh <build folder>}
junit=$build/junit.xml
log=$build/Testing/Temporary/LastTest.log
allowed=.ci/allowed-skips

for file in "$junit" "$log"; do
  if ! [ -f "$file" ]; then
    echo "ci: no $file: cannot tell which tests ran" >&2
    exit 1
  fi
done

# One line per skip: the test's name, then for QtTest the function, its row and its message.
skips=$(
  awk '
    /<testcase / && /status="(notrun|disabled)"/ {
      name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
      status = $0; sub(/.*status="/, "", status); sub(/".*/, "", status)
      print name " (" status ")"
    }' "$junit"
  awk '
    /^[0-9]+\/[0-9]+ Test: / { test = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", test) }
    /^SKIP   : / { line = $0; sub(/^SKIP   : /, "", line); print test ": " line }' "$log"
)

# The allow-list: "pattern | reason" per line, the pattern a shell glob over the lines above.
patterns=()
while IFS= read -r entry || [ -n "$entry" ]; do
  case "$entry" in '' | '#'*) continue ;; esac
  pattern=${entry%%|*}
  reason=${entry#*|}
  pattern=${pattern%"${pattern##*[! ]}"}
  if [ "$pattern" = "$entry" ] || [ -z "${reason// /}" ] || [ -z "$pattern" ]; then
    echo "ci: $allowed: an entry without its reason: $entry" >&2
    exit 1
  fi
  patterns+=("$pattern")
done < <([ -f "$allowed" ] && cat "$allowed")

unlisted=0
while IFS= read -r skip; do
  [ -n "$skip" ] || continue
  listed=no
  for pattern in "${patterns[@]}"; do
    # shellcheck disable=SC2053 # the pattern is a glob on purpose
    if [[ $skip == $pattern ]]; then
      listed=yes
      break
    fi
  done
  if [ "$listed" = yes ]; then
    echo "ci: skipped, allowed by $allowed: $skip"
  else
    echo "ci: skipped, not on $allowed: $skip" >&2
    unlisted=$((unlisted + 1))
  fi
done <<<"$skips"

if [ "$unlisted" -gt 0 ]; then
  echo "ci: $unlisted skipped test(s) in $build that are not on the allow-list" >&2
  exit 1
fi
