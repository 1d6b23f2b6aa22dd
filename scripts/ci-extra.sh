#!/usr/bin/env bash
# The CI steps after the README's test command: the whole suite under the sanitizers, the fuzzers
# for a bounded time, and the lint.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== sanitizers (address, undefined behaviour, leaks)"
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan

if [ -x scripts/fuzz.sh ]; then
  echo "== fuzzing"
  scripts/fuzz.sh "${GLYPHARY_FUZZ_SECONDS:-60}"
fi

if [ -x scripts/lint.sh ]; then
  echo "== lint"
  scripts/lint.sh build/ci
fi
