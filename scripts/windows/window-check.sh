#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# glyphary.exe under wine on a virtual screen, driven as a user drives it: connects to a synthetic
# A.EXE in a Cyrillic folder through the file dialog, stores an edited record, saves, and checks the
# bytes on disk and the backup. With a screenshot asked for, also the editor in Russian letters with
# misspelt words, underlined by the dictionary beside the program: SCREENSHOT-spelling.png.
#   window-check.sh GLYPHARY_EXE [SCREENSHOT.png]
# The wine prefix and the DLL search path come from scripts/windows.sh through the environment.
set -euo pipefail
program=$1
screenshot=${2:-}
work=$(mktemp -d)
pids=()
# The program first, the screen last, so that nothing is left talking to a screen that is gone.
finish() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap finish EXIT
fail() { echo "window: $*" >&2; [ -n "${DISPLAY:-}" ] && import -window root "$work/failed.png" 2>/dev/null &&
  cp "$work/failed.png" "${TMPDIR:-/tmp}/glyphary-window-failed.png" && echo "window: screen kept in ${TMPDIR:-/tmp}/glyphary-window-failed.png" >&2; exit 1; }

# "Ghbdtn, vbh! Rfr ltkf?" is "Привет, мир! Как дела?" in the game's codes; '?' become zero bytes.
mkdir -p "$work/Игры"
head -c 400000 < <(yes 'Ghbdtn, vbh! Rfr ltkf? %s') | tr '?' '\000' >"$work/Игры/A.EXE"
cp "$work/Игры/A.EXE" "$work/original"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# wine's session starts with the first wine program here and its processes keep that one's error
# output: it goes to the program's log, where a closing screen's complaints belong.
windows_program=$(winepath -w "$program" 2>>"$work/program.log")
wine cmd /c "set QT_QPA_PLATFORM=windows&& $windows_program" >>"$work/program.log" 2>&1 &
pids+=($!)
# The first window whose title matches, waited for up to a number of half seconds.
wait_for_window() {
  local title=$1 tries=$2 found=
  for _ in $(seq "$tries"); do
    found=$(xdotool search --name "$title" 2>/dev/null | head -n 1) && [ -n "$found" ] && break
    sleep 0.5
  done
  echo "$found"
}
window=$(wait_for_window '^TES: Arena\. \{A\.EXE\} Glyphary$' 120)
[ -n "$window" ] || fail "no window"
sleep 2
# Places on the screen, which the maximised window fills: the tool panel's buttons keep their designed
# spot at its right edge.
width=1280
click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-1}"; }

# The connect button has the focus; the file dialog takes the path from the clipboard, as typed
# Cyrillic would not pass the virtual keyboard.
xdotool windowactivate --sync "$window" key space
[ -n "$(wait_for_window '^Открыть' 20)" ] || fail "no file dialog"
sleep 1
printf '%s' "$(winepath -w "$work/Игры/A.EXE" 2>/dev/null)" | xclip -selection clipboard 2>/dev/null
xdotool key ctrl+a ctrl+v
sleep 0.5
xdotool key Return
sleep 3
[ -z "$(xdotool search --name '^Открыть' 2>/dev/null)" ] || fail "the file dialog stayed open"

if [ -n "$screenshot" ]; then
  click 240 30 2  # "показывать в русской раскладке"
  import -window root "$screenshot"
  # The record in Russian letters, its text replaced through the clipboard by one with misspelt words.
  click 700 500 0.3
  printf '%s' 'Превет, странник! Ты сдесь впервые? Кто-то ждёт тебя у варот.' |
    xclip -selection clipboard 2>/dev/null
  xdotool key ctrl+a ctrl+v
  sleep 2
  import -window root "${screenshot%.png}-spelling.png"
  click 240 30 2
fi

click 700 500 0.3          # the editor
xdotool key ctrl+a
xdotool type --delay 20 'Privet, mir!'
sleep 0.5
click $((width - 53)) 116   # "Store block..."
click $((width - 53)) 142 2 # "Save all..."

# Record 0 of A.EXE lies at 0x397C0, 1347 bytes: the text, then zeros; nothing else changed.
offset=$((0x397C0))
size=1347
expected=$work/expected
{ head -c "$offset" "$work/original"; printf 'Privet, mir!'; head -c $((size - 12)) /dev/zero
  tail -c +$((offset + size + 1)) "$work/original"; } >"$expected"
cmp -s "$expected" "$work/Игры/A.EXE" || fail "the bytes on disk are not the stored record and the rest as it was"
cmp -s "$work/original" "$work/Игры/A.EXE.bak" || fail "no backup of the original beside the file"
echo "window: connected through the file dialog in a Cyrillic folder, stored a record, saved: bytes on disk as expected, backup made"
