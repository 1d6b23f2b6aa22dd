#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets (fuzz preset, clang) and runs each of them, in one of two modes:
#
#   fuzz.sh [SECONDS]                      each target for SECONDS (default 60, or
#                                          GLYPHARY_FUZZ_SECONDS), one process; what CI runs
#   fuzz.sh --runs=N [--workers=W] [TARGET...]
#                                          each target (all of them, or the ones named) until it has
#                                          executed N inputs, spread over W parallel workers
#                                          (default 4, or GLYPHARY_FUZZ_WORKERS)
#
# The targets are the ones fuzz/CMakeLists.txt lists in GLYPHARY_FUZZ_TARGETS. Fails on any crash or
# broken invariant; the input that found it is copied into fuzz/corpus/<target>/, where the replay
# tests pick it up. Ends with a table of time and executions per target.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: fuzz.sh [SECONDS] | fuzz.sh --runs=N [--workers=W] [TARGET...]" >&2
  exit 2
}
whole() {
  case "$2" in
    ''|*[!0-9]*) echo "fuzz.sh: $1 must be a whole number, not '$2'" >&2; exit 2 ;;
  esac
}

# The one list of targets: adding a target to fuzz/CMakeLists.txt is all it takes.
mapfile -t known < <(tr '\n' ' ' <fuzz/CMakeLists.txt |
                       sed -n 's/.*set( *GLYPHARY_FUZZ_TARGETS \([^)]*\)).*/\1/p' | tr -s ' ' '\n' | sed '/^$/d')
if [ ${#known[@]} -eq 0 ]; then
  echo "fuzz.sh: no GLYPHARY_FUZZ_TARGETS in fuzz/CMakeLists.txt" >&2
  exit 2
fi

seconds=${GLYPHARY_FUZZ_SECONDS:-60}
runs=""
workers=${GLYPHARY_FUZZ_WORKERS:-4}
targets=()
for arg in "$@"; do
  case "$arg" in
    --runs=*) runs=${arg#--runs=} ;;
    --workers=*) workers=${arg#--workers=} ;;
    -*) usage ;;
    *)
      if [ -z "$runs" ] && [ ${#targets[@]} -eq 0 ] && [[ "$arg" =~ ^[0-9]*$ ]]; then
        seconds=$arg
      elif printf '%s\n' "${known[@]}" | grep -Fxq -- "$arg"; then
        targets+=("$arg")
      else
        echo "fuzz.sh: no target '$arg' (targets: ${known[*]})" >&2
        exit 2
      fi
      ;;
  esac
done
whole seconds "$seconds"
whole workers "$workers"
[ "$workers" -ge 1 ] || { echo "fuzz.sh: workers must be at least 1" >&2; exit 2; }
if [ -n "$runs" ]; then
  whole runs "$runs"
  [ "$runs" -ge 1 ] || { echo "fuzz.sh: runs must be at least 1" >&2; exit 2; }
elif [ ${#targets[@]} -gt 0 ]; then
  usage  # the timed mode always runs every target
fi
[ ${#targets[@]} -gt 0 ] || targets=("${known[@]}")

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j4 --target "${targets[@]/#/fuzz_}"

build=build/fuzz
# The notation target reads whole marker texts, which run a little longer than a block; the po target
# whole PO files of several entries.
declare -A maxLen=([notation]=4200 [file]=4100 [po]=8192)
summary=()
failed=0
for target in "${targets[@]}"; do
  work="$build/corpus-work/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$work" "$artifacts"
  rm -f "$artifacts"/* "$build/fuzz-$target".*log
  options=(-max_len="${maxLen[$target]:-4096}" -timeout=25 -print_final_stats=1 -artifact_prefix="$artifacts/")
  [ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")

  # New inputs go to the work folder, which parallel workers share; the committed corpus is only read.
  start=$(date +%s)
  status=0
  broken=()
  if [ -z "$runs" ]; then
    echo "== fuzz_$target for ${seconds} s"
    logs=("$build/fuzz-$target.log")
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" "${options[@]}" \
      "$work" "fuzz/corpus/$target" >"${logs[0]}" 2>&1 || { status=$?; broken=("${logs[0]}"); }
  else
    echo "== fuzz_$target for $runs executions in $workers workers"
    logs=()
    pids=()
    for ((w = 0; w < workers; ++w)); do
      # The runs are shared out whole; the first workers take the remainder.
      share=$((runs / workers + (w < runs % workers ? 1 : 0)))
      [ "$share" -gt 0 ] || continue
      log="$build/fuzz-$target.$w.log"
      logs+=("$log")
      "$build/fuzz/fuzz_$target" -runs="$share" -seed=$((w + 1)) "${options[@]}" \
        "$work" "fuzz/corpus/$target" >"$log" 2>&1 &
      pids+=($!)
    done
    for i in "${!pids[@]}"; do
      wait "${pids[i]}" || { status=$?; broken+=("${logs[i]}"); }
    done
  fi
  elapsed=$(( $(date +%s) - start ))

  executed=0
  for log in "${logs[@]}"; do
    count=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    if [ -z "$count" ]; then
      executed="?"
      break
    fi
    executed=$((executed + count))
  done

  result=ok
  if [ "$status" -ne 0 ]; then
    result="FAILED (exit $status)"
    failed=1
    for log in "${broken[@]}"; do
      echo "-- $log" >&2
      tail -n 40 "$log" >&2
    done
    for found in "$artifacts"/*; do
      [ -f "$found" ] || continue
      cp "$found" "fuzz/corpus/$target/"
      echo "fuzz.sh: kept $(basename "$found") in fuzz/corpus/$target/" >&2
    done
  fi
  summary+=("$(printf '%-14s %6s s %12s runs  %s' "$target" "$elapsed" "$executed" "$result")")
done

echo
echo "target          time    executions  result"
printf '%s\n' "${summary[@]}"
exit "$failed"
