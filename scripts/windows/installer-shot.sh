#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installer's first page, the licence, under wine on a virtual screen in a given locale, as a picture:
#   installer-shot.sh SETUP_EXE LOCALE SCREENSHOT.png      (LOCALE: ru_RU.UTF-8, en_US.UTF-8)
# The wine prefix and the locales (LOCPATH) come from scripts/windows.sh through the environment. The
# installer is closed without installing anything.
set -euo pipefail
setup=$1
locale=$2
screenshot=$3
work=$(mktemp -d)
pids=()
finish() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap finish EXIT
fail() { echo "installer-shot: $*" >&2; exit 1; }

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "no virtual screen (Xvfb)"
export DISPLAY=:$(cat "$work/display")
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# wine takes the language of its dialogs and the one the installer picks from the locale.
LC_ALL=$locale LANG=$locale wine "$setup" >"$work/setup.log" 2>&1 &
pids+=($!)
window=
for _ in $(seq 120); do
  window=$(xdotool search --name 'Glyphary' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.5
done
[ -n "$window" ] || fail "no installer window"
sleep 3
import -frame -window "$window" "$screenshot"
echo "installer-shot: $(xdotool getwindowname "$window") ($locale) in $screenshot"
