#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the benchmarks (bench preset, optimised) and runs them: the core, glyphary-cli as whole
# processes, the window and its spelling, and the start-up of the installed program; ends with every ratio against
# its floor. Arguments go to the core, glyphary-cli and window benchmark programs (Google Benchmark
# flags, e.g. --benchmark_filter=Save) and leave out the start-up runs. Without arguments the whole run also
# writes docs/benchmarks.md; with them the tables go to build/bench/benchmarks.md.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh bench

cmake --preset bench >/dev/null
programs=(glyphary_core_bench glyphary_find_bench glyphary_cli_bench)
ui=no
if grep -q '^GLYPHARY_BUILD_UI:BOOL=ON' build/bench/CMakeCache.txt; then
  ui=yes
  programs+=(glyphary_window_bench glyphary_spell_bench glyphary_startup_bench)
fi
if [ "$ui" = yes ] && [ $# -eq 0 ]; then
  cmake --build --preset bench -j4  # the start-up runs install the program, which needs all it installs
else
  cmake --build --preset bench -j4 --target "${programs[@]}"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log="$work/bench.log"
tables="$work/tables.md"
: >"$tables"
export GLYPHARY_BENCH_MARKDOWN="$tables"
mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work/runtime}

for program in glyphary_core_bench glyphary_find_bench glyphary_cli_bench $([ "$ui" = yes ] && echo glyphary_window_bench glyphary_spell_bench); do
  echo "== $program"
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "build/bench/bench/$program" "$@" 2>&1 | tee -a "$log"
done

if [ "$ui" = yes ] && [ $# -eq 0 ]; then
  # Start-up is timed on the program as it is installed, against the floor programs next to the driver.
  cmake --install build/bench --prefix "$work/prefix" >/dev/null
  startup=(build/bench/bench/glyphary_startup_bench --program="$work/prefix/bin/glyphary")

  echo "== start-up, offscreen"
  QT_QPA_PLATFORM=offscreen "${startup[@]}" --goal=0 --title="Start-up, offscreen" 2>&1 | tee -a "$log"

  if command -v xvfb-run >/dev/null && command -v openbox >/dev/null; then
    echo "== start-up, Xvfb with openbox"
    # The window manager must own the screen before the first start, or the first windows are not
    # maximised by it.
    xvfb-run -a -s '-screen 0 1280x1024x24' bash -c '
      openbox >/dev/null 2>&1 &
      wm=$!
      for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
      done
      status=0
      QT_QPA_PLATFORM=xcb "$@" --goal=1.1 --title="Start-up, Xvfb with openbox" || status=$?
      kill "$wm"
      exit "$status"' startup "${startup[@]}" 2>&1 | tee -a "$log"
  else
    echo "== start-up under Xvfb not measured: xvfb-run or openbox is missing" | tee -a "$log"
    printf '### Start-up, Xvfb with openbox\n\nNot measured: xvfb-run or openbox is missing.\n\n' >>"$tables"
  fi
fi

# The tables again, together, without the benchmark lines above them.
echo
echo "== ratios"
sed -n '/each figure against its floor/,/targets met$/p' "$log"

# The Markdown page: how the figures were taken, on what machine, the tables, and the notes.
page=docs/benchmarks.md
[ $# -eq 0 ] || page=build/bench/benchmarks.md
{
  echo "# Benchmarks"
  echo
  echo "Written by \`scripts/bench.sh\`; do not edit by hand. Every figure is a ratio against a floor"
  echo "measured in the same run on the same input, and the fastest of several interleaved repetitions"
  echo "is kept for both (the machines are shared, and the fastest run is the least disturbed)."
  echo
  echo "Run of $(date -u '+%Y-%m-%d %H:%M UTC') on $(uname -sr), $(nproc) cores, load average" \
       "$(cut -d' ' -f1-3 /proc/loadavg) at the end."
  echo
  cat "$tables"
  cat bench/notes.md
} >"$page"
echo
echo "== written to $page"
