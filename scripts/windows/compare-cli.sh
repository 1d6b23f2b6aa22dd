#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# glyphary-cli.exe under wine against the Linux glyphary-cli on a table of commands, in a folder with
# a Cyrillic name: the same output and the same written bytes, under the ANSI code pages 1252 and 1251.
#   compare-cli.sh LINUX_CLI WINDOWS_CLI_EXE DICTIONARY_FOLDER
# The folder holds ru_RU.aff and ru_RU.dic, the dictionary that both programs are also given by name.
set -euo pipefail
linux_cli=$1
windows_cli=$2
dictionary=$3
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
# Translations with misspelt words beside known ones, for the spelling check; the dictionary also
# lies in a folder with a Cyrillic name.
awk '/^msgctxt "record (1|2|3)"$/ { mine = $3 }
     mine && /^msgstr ""$/ {
       if (mine == "1\"") print "msgstr \"Превет, мир\""
       else if (mine == "2\"") print "msgstr \"Малако и хлеб, кто-то %s\""
       else print "msgstr \"Все верно\""
       mine = ""; next } { print }' \
  "$work/fixture/Игры/перевод.po" >"$work/fixture/Игры/ошибки.po"
mkdir -p "$work/fixture/Игры/Словарь"
cp "$dictionary/ru_RU.aff" "$dictionary/ru_RU.dic" "$work/fixture/Игры/Словарь/"
# Long texts rich in markers, for the wrapping of long strings: game codes of the new layout, whose
# words hold '\\' (ъ) and '$' (Й) beside '%' directives, '+', parameter markers, zero bytes and CR LF;
# its translation in other words, exported as Russian letters.
mkdir -p "$work/fixture/Игры/Длинные"
long_text() { head -c 400000 < <(yes "$1" | tr -d '\n') | sed 's/<0x0D><0x0A>/\r\n/g; s/~/\x00/g; s/<12>/\xfb\x0c/g'; }
long_text 'Gj,\zdktyj j $jhrt: 100% djqcrf+1 gj\tlbn%s <12>~<0x0D><0x0A>yf gjkt ,jz. ' \
  >"$work/fixture/Игры/Длинные/A.EXE"
long_text 'Ghbdtn, vbh! J,\zcybnt $jhre%s: c]tk 2+2 %d<12>~ gjl\tv<0x0D><0x0A>cnhjrb ' \
  >"$work/fixture/Игры/Длинные/B.EXE"
touch -r "$work/fixture/Игры/A.EXE" "$work/fixture/Игры/"* "$work/fixture/Игры/Длинные/"*

commands=(
  "--version"
  "list Игры/A.EXE"
  "list Игры/A.EXE --json"
  "export Игры/A.EXE -o Игры/экспорт.po"
  "export Игры/A.EXE"
  "table --layout new -o Игры/таблица.tbl"
  "table --layout old"
  "check Игры/A.EXE Игры/ру.po"
  "check Игры/A.EXE Игры/ошибки.po --spell"
  "check Игры/A.EXE Игры/ошибки.po --spell --dictionary Игры/Словарь/ru_RU.dic"
  "import Игры/A.EXE Игры/ру.po --dry-run"
  "import Игры/A.EXE Игры/ру.po"
  "export Игры/Длинные/A.EXE -o Игры/Длинные/экспорт.po"
  "export Игры/Длинные/A.EXE"
  "export Игры/Длинные/A.EXE --translation Игры/Длинные/B.EXE -o Игры/Длинные/перевод.po"
  "export Игры/Длинные/A.EXE --translation Игры/Длинные/B.EXE"
  "list Игры/НЕТ.EXE"
  "export Игры/НЕТ.EXE -o Игры/нет.po"
  "export Игры/A.EXE -o Игры/Нет/экспорт.po"
  "check Игры/A.EXE Игры/нет.po"
  "import Игры/A.EXE Игры/нет.po"
  "merge Игры/НЕТ.EXE Игры/ру.po"
  "table --layout old -o Игры/Нет/таблица.tbl"
)

# The system's reason for a missing file or folder is the system's own text, in the user's language
# on Windows, and the one part of a line that differs: Linux's words for it, put into Windows' words
# under the code page, give the line that glyphary-cli.exe must print.
in_windows_words() { sed "s/No such file or directory/$1/g"; }

failed=0
for lang in "en_US.UTF-8:1252:File not found." "ru_RU.UTF-8:1251:Файл не найден."; do
  locale_name=${lang%%:*}
  page=${lang#*:}
  reason=${page#*:}
  page=${page%%:*}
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
       cmp -s <(in_windows_words "$reason" <"$work/linux.out") "$work/windows.out" &&
       diff -r "$work/linux" "$work/windows" >/dev/null; then
      same=$((same + 1))
    else
      failed=1
      echo "cli: differs under code page $page: glyphary-cli $command (status $linux_status, $windows_status)"
      diff <(in_windows_words "$reason" <"$work/linux.out") "$work/windows.out" | head -n 10 || true
      diff -r "$work/linux" "$work/windows" | head -n 5 || true
      # The next command starts from the same files again, so that it is judged on its own bytes.
      rm -rf "$work/windows"
      cp -a "$work/linux" "$work/windows"
    fi
  done
  echo "cli: $same/${#commands[@]} commands give the same output and bytes as on Linux (code page $page)"
done
exit "$failed"
