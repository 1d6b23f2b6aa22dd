#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset, clang) and runs each for a bounded time: fuzz.sh [SECONDS]
# (default 60, or GLYPHARY_FUZZ_SECONDS). Fails on any crash or broken invariant; the input that
# found it is copied into fuzz/corpus/<target>/, where the replay tests pick it up.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-${GLYPHARY_FUZZ_SECONDS:-60}}
case "$seconds" in
  ''|*[!0-9]*) echo "fuzz.sh: seconds must be a whole number, not '$seconds'" >&2; exit 2 ;;
esac

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j4 --target fuzz_notation fuzz_transliterate fuzz_cp1251 fuzz_file

build=build/fuzz
declare -A maxLen=([notation]=4200 [transliterate]=4096 [cp1251]=4096 [file]=4100)
summary=()
failed=0
for target in notation transliterate cp1251 file; do
  work="$build/corpus-work/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$work" "$artifacts"
  rm -f "$artifacts"/*
  dict=()
  [ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")
  log="$build/fuzz-$target.log"

  echo "== fuzz_$target for ${seconds} s"
  start=$(date +%s)
  status=0
  # New inputs go to the work folder; the committed corpus is only read.
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="${maxLen[$target]}" -timeout=25 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "${dict[@]}" \
    "$work" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  elapsed=$(( $(date +%s) - start ))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  runs=${runs:-?}

  result=ok
  if [ "$status" -ne 0 ]; then
    result="FAILED (exit $status)"
    failed=1
    tail -n 40 "$log" >&2
    for found in "$artifacts"/*; do
      [ -f "$found" ] || continue
      cp "$found" "fuzz/corpus/$target/"
      echo "fuzz.sh: kept $(basename "$found") in fuzz/corpus/$target/" >&2
    done
  fi
  summary+=("$(printf '%-14s %6s s %12s runs  %s' "$target" "$elapsed" "$runs" "$result")")
done

echo
echo "target          time    executions  result"
printf '%s\n' "${summary[@]}"
exit "$failed"
