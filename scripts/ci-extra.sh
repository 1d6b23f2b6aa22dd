#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The CI steps after the README's test command: the whole suite under the sanitizers, the fuzzers
# for a bounded time, and the lint. Every step runs; the first that fails ends the run with its name.
set -euo pipefail
cd "$(dirname "$0")/.."

step=""
trap '[ -n "$step" ] && echo "ci: step $step FAILED" >&2' ERR

step=sanitizers
echo "ci: step sanitizers (address, undefined behaviour, leaks)"
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan
bash scripts/check-skips.sh build/asan
echo "ci: step sanitizers passed"

# The scripts are called through bash: a missing script fails the run, a lost run bit does not matter.
step=fuzzing
echo "ci: step fuzzing"
bash scripts/fuzz.sh "${GLYPHARY_FUZZ_SECONDS:-60}"
echo "ci: step fuzzing passed"

step=lint
echo "ci: step lint"
bash scripts/lint.sh build/ci
echo "ci: step lint passed"
step=""
