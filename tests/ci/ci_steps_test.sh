#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that the CI run takes every step whatever the scripts' run bits, and fails when a step is
# missing or fails: the real .ci/run and scripts/ci-extra.sh over stub steps in a scratch copy.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# report BUILD [JUNIT_TESTCASE [LOG_LINE]]: the JUnit report and the full test log that a ctest run
# leaves in BUILD of the scratch tree, one test that ran plus the given lines.
report() {
  local build=$work/tree/$1
  mkdir -p "$build/Testing/Temporary"
  {
    echo '<testsuite name="glyphary" tests="2">'
    echo '<testcase name="core.ran" classname="core.ran" time="0.1" status="run">'
    echo '</testcase>'
    [ -z "${2:-}" ] || echo "$2"
    echo '</testsuite>'
  } >"$build/junit.xml"
  {
    echo '1/2 Test: core.ran'
    echo 'PASS   : Core::ran()'
    echo '2/2 Test: editing_test'
    [ -z "${3:-}" ] || echo "$3"
  } >"$build/Testing/Temporary/LastTest.log"
}

# A scratch tree with the CI scripts and stubs that log their name into steps.log; the stub test
# command and the stub ctest leave reports of a run in which every test ran.
setup() {
  rm -rf "$work/tree" "$work/bin"
  mkdir -p "$work/tree/.ci" "$work/tree/scripts" "$work/bin"
  cp "$root/.ci/run" "$root/.ci/allowed-skips" "$work/tree/.ci/"
  cp "$root/scripts/ci-extra.sh" "$root/scripts/check-skips.sh" "$work/tree/scripts/"
  local name
  for name in test fuzz lint; do
    printf '#!/usr/bin/env bash\necho %s >>"%s/steps.log"\n' "$name" "$work" >"$work/tree/scripts/$name.sh"
  done
  echo 'echo "100% tests passed, 0 tests failed out of 3"' >>"$work/tree/scripts/test.sh"
  for name in cmake ctest; do
    printf '#!/usr/bin/env bash\necho %s >>"%s/steps.log"\n' "$name" "$work" >"$work/bin/$name"
    chmod +x "$work/bin/$name"
  done
  chmod +x "$work/tree/.ci/run" "$work/tree/scripts/"*.sh
  report build/ci
  report build/asan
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

all="test cmake cmake ctest fuzz lint"

setup
run_case "every step runs" 0 "$all"

setup
chmod -x "$work/tree/scripts/ci-extra.sh" "$work/tree/scripts/fuzz.sh" "$work/tree/scripts/lint.sh"
run_case "lost run bits skip nothing" 0 "$all"

setup
rm "$work/tree/scripts/fuzz.sh"
run_case "a missing fuzz script fails the run" 1 "test cmake cmake ctest"

setup
rm "$work/tree/scripts/ci-extra.sh"
run_case "a missing ci-extra script fails the run" 1 "test"

setup
echo 'exit 3' >>"$work/tree/scripts/lint.sh"
run_case "a failing lint fails the run" 1 "$all"
grep -q '^ci: step lint FAILED$' "$work/out.log" ||
  { echo "FAIL the failing step is not named"; failures=$((failures + 1)); }

setup
printf '#!/usr/bin/env bash\necho ctest >>"%s/steps.log"\nexit 8\n' "$work" >"$work/bin/ctest"
run_case "a failing sanitizer suite stops before fuzzing" 1 "test cmake cmake ctest"

# Skips: ctest counts them as passed, so the summary line alone would let them through.
skipped_gtest='<testcase name="SafeSaveTest.FullMountFailsTheSave" status="notrun"><skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>'
skipped_qtest='SKIP   : EditingTest::FullDeviceIsNotConnected() no /dev/full here'

setup
report build/ci "$skipped_gtest"
run_case "an unlisted GoogleTest skip fails the run" 1 "test"
grep -q '^ci: skipped, not on .ci/allowed-skips: SafeSaveTest.FullMountFailsTheSave (notrun)$' "$work/out.log" ||
  { echo "FAIL the unlisted skip is not named"; failures=$((failures + 1)); }

setup
report build/ci "" "$skipped_qtest"
run_case "an unlisted QtTest skip fails the run" 1 "test"

setup
report build/ci '<testcase name="package.deb" status="disabled">'
run_case "a disabled test fails the run" 1 "test"

setup
report build/asan "$skipped_gtest"
run_case "an unlisted skip under the sanitizers fails the run" 1 "test cmake cmake ctest"

setup
report build/ci "$skipped_gtest" "$skipped_qtest"
{
  echo 'SafeSaveTest.FullMount* (notrun) | a reason'
  echo 'editing_test: EditingTest::FullDeviceIsNotConnected() * | a reason'
} >>"$work/tree/.ci/allowed-skips"
run_case "skips on the allow-list pass" 0 "$all"

setup
report build/ci "$skipped_gtest"
echo 'SafeSaveTest.FullMount* (notrun)' >>"$work/tree/.ci/allowed-skips"
run_case "an allow-list entry without its reason fails the run" 1 "test"

setup
rm "$work/tree/build/ci/junit.xml"
run_case "a run without its JUnit report fails" 1 "test"

exit "$failures"
