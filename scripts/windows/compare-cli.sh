#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# glyphary-cli.exe under wine against the Linux glyphary-cli on a table of commands, in a folder with
# a Cyrillic name: the same output and the same written bytes, under the ANSI code pages 1252 and 1251.
#   compare-cli.sh LINUX_CLI WINDOWS_CLI_EXE
set -euo pipefail
linux_cli=$1
windows_cli=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A stand-in for the game's executable: text, markers and zero bytes where the blocks lie.
mkdir -p "$work/fixture/Игры"
head -c 400000 < <(yes 'Ghbdtn, vbh! Rfr ltkf? %s <0x0D>') | tr '?' '\000' >"$work/fixture/Игры/A.EXE"
"$linux_cli" export "$work/fixture/Игры/A.EXE" -o "$work/fixture/Игры/перевод.po" 2>/dev/null
# The translation of record 1 in Russian letters.
awk '/^msgctxt "record 1"$/ { mine = 1 }
     mine && /^msgstr ""$/ { print "msgstr \"Привет, мир\""; mine = 0; next } { print }' \
  "$work/fixture/Игры/перевод.po" >"$work/fixture/Игры/ру.po"
touch -r "$work/fixture/Игры/A.EXE" "$work/fixture/Игры/"*

commands=(
  "--version"
  "list Игры/A.EXE"
  "list Игры/A.EXE --json"
  "export Игры/A.EXE -o Игры/экспорт.po"
  "export Игры/A.EXE"
  "table --layout new -o Игры/таблица.tbl"
  "table --layout old"
  "check Игры/A.EXE Игры/ру.po"
  "import Игры/A.EXE Игры/ру.po --dry-run"
  "import Игры/A.EXE Игры/ру.po"
  "list Игры/НЕТ.EXE"
  "check Игры/A.EXE Игры/нет.po"
)

# The system's reason for a file that cannot be opened is the system's own text, in the user's
# language on Windows: it is the one part of a line that may differ.
normalised() { sed -E 's/(cannot open: ).*/\1<reason>/'; }

failed=0
for lang in en_US.UTF-8:1252 ru_RU.UTF-8:1251; do
  locale_name=${lang%%:*}
  page=${lang##*:}
  rm -rf "$work/linux" "$work/windows"
  cp -a "$work/fixture" "$work/linux"
  cp -a "$work/fixture" "$work/windows"
  same=0
  for command in "${commands[@]}"; do
    read -r -a arguments <<<"$command"
    linux_status=0 windows_status=0
    (cd "$work/linux" && "$linux_cli" "${arguments[@]}") >"$work/linux.out" 2>&1 || linux_status=$?
    (cd "$work/windows" && LANG=$locale_name LC_ALL=$locale_name wine "$windows_cli" "${arguments[@]}") \
      >"$work/windows.out" 2>&1 || windows_status=$?
    if [ "$linux_status" = "$windows_status" ] &&
       cmp -s <(normalised <"$work/linux.out") <(normalised <"$work/windows.out") &&
       diff -r "$work/linux" "$work/windows" >/dev/null; then
      same=$((same + 1))
    else
      failed=1
      echo "cli: differs under code page $page: glyphary-cli $command (status $linux_status, $windows_status)"
      diff <(normalised <"$work/linux.out") <(normalised <"$work/windows.out") | head -n 10 || true
      diff -r "$work/linux" "$work/windows" | head -n 5 || true
    fi
  done
  echo "cli: $same/${#commands[@]} commands give the same output and bytes as on Linux (code page $page)"
done
exit "$failed"
