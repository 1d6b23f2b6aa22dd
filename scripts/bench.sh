#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the benchmarks (bench preset, optimised) and runs them: the core, glyphary-cli as whole
# processes, and the window; ends with every ratio against its floor. Arguments go to each benchmark
# program (Google Benchmark flags, e.g. --benchmark_filter=Save).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh bench

cmake --preset bench >/dev/null
programs=(glyphary_core_bench glyphary_cli_bench)
if grep -q '^GLYPHARY_BUILD_UI:BOOL=ON' build/bench/CMakeCache.txt; then
  programs+=(glyphary_window_bench)
fi
cmake --build --preset bench -j4 --target "${programs[@]}"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
for program in "${programs[@]}"; do
  echo "== $program"
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "build/bench/bench/$program" "$@" 2>&1 | tee -a "$log"
done

# The tables again, together, without the benchmark lines above them.
echo
echo "== ratios"
sed -n '/each figure against its floor/,/targets met$/p' "$log"
