#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that the CI run takes every step whatever the scripts' run bits, and fails when a step is
# missing or fails: the real .ci/run and scripts/ci-extra.sh over stub steps in a scratch copy.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A scratch tree with the two CI scripts and stubs that log their name into steps.log.
setup() {
  rm -rf "$work/tree" "$work/bin"
  mkdir -p "$work/tree/.ci" "$work/tree/scripts" "$work/bin"
  cp "$root/.ci/run" "$work/tree/.ci/run"
  cp "$root/scripts/ci-extra.sh" "$work/tree/scripts/ci-extra.sh"
  local name
  for name in test fuzz lint windows; do
    printf '#!/usr/bin/env bash\necho %s >>"%s/steps.log"\n' "$name" "$work" >"$work/tree/scripts/$name.sh"
  done
  echo 'echo "100% tests passed, 0 tests failed out of 3"' >>"$work/tree/scripts/test.sh"
  echo 'echo "100% tests passed, 0 tests failed out of 2"' >>"$work/tree/scripts/windows.sh"
  for name in cmake ctest; do
    printf '#!/usr/bin/env bash\necho %s >>"%s/steps.log"\n' "$name" "$work" >"$work/bin/$name"
    chmod +x "$work/bin/$name"
  done
  chmod +x "$work/tree/.ci/run" "$work/tree/scripts/"*.sh
  : >"$work/steps.log"
}

# run_case NAME EXPECTED_STATUS EXPECTED_STEPS: runs the CI and compares its status and the steps taken.
run_case() {
  local name=$1 expected=$2 steps=$3 status=0
  PATH="$work/bin:$PATH" bash "$work/tree/.ci/run" >"$work/out.log" 2>&1 || status=$?
  local taken
  taken=$(tr '\n' ' ' <"$work/steps.log" | sed 's/ $//')
  local passed=no
  grep -q '^ci: all steps passed$' "$work/out.log" && passed=yes
  if { [ "$expected" = 0 ] && [ "$status" -ne 0 ]; } || { [ "$expected" != 0 ] && [ "$status" -eq 0 ]; } ||
     [ "$taken" != "$steps" ] || { [ "$expected" != 0 ] && [ "$passed" = yes ]; }; then
    echo "FAIL $name: status $status, steps '$taken' (expected '$steps'), all-passed line: $passed"
    sed 's/^/    /' "$work/out.log"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

all="test cmake cmake ctest fuzz lint windows"

setup
run_case "every step runs" 0 "$all"

setup
chmod -x "$work/tree/scripts/ci-extra.sh" "$work/tree/scripts/fuzz.sh" "$work/tree/scripts/lint.sh" \
  "$work/tree/scripts/windows.sh"
run_case "lost run bits skip nothing" 0 "$all"

setup
rm "$work/tree/scripts/fuzz.sh"
run_case "a missing fuzz script fails the run" 1 "test cmake cmake ctest"

setup
rm "$work/tree/scripts/ci-extra.sh"
run_case "a missing ci-extra script fails the run" 1 "test"

setup
echo 'exit 3' >>"$work/tree/scripts/lint.sh"
run_case "a failing lint fails the run" 1 "test cmake cmake ctest fuzz lint"
grep -q '^ci: step lint FAILED$' "$work/out.log" ||
  { echo "FAIL the failing step is not named"; failures=$((failures + 1)); }

setup
echo 'exit 4' >>"$work/tree/scripts/windows.sh"
run_case "a failing Windows step fails the run" 1 "$all"

setup
sed -i '/tests passed/d' "$work/tree/scripts/windows.sh"
run_case "a Windows step that runs no test fails the run" 1 "$all"

setup
printf '#!/usr/bin/env bash\necho ctest >>"%s/steps.log"\nexit 8\n' "$work" >"$work/bin/ctest"
run_case "a failing sanitizer suite stops before fuzzing" 1 "test cmake cmake ctest"

exit "$failures"
