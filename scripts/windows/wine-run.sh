#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a cross-built Windows program under wine: ctest's emulator for the Windows build.
# The prefix, the DLL search path and the rest come from scripts/windows.sh through the environment.
set -euo pipefail
: "${WINEPREFIX:?run the Windows tests through scripts/windows.sh test}"
# The program's output goes through a file: the first window of a session starts wine's desktop
# process, which would inherit a pipe and keep ctest waiting for its end long after the test.
output=$(mktemp)
trap 'rm -f "$output"' EXIT
status=0
wine "$@" >"$output" 2>&1 </dev/null || status=$?
cat "$output"
exit "$status"
