#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the Windows package's README.txt as scripts/windows/readme-txt.sh draws it from the READMEs:
# every user section of README.ru.md and then of README.md, as plain text with CR LF line ends, and
# nothing of Markdown's pictures, links or marks, nor of the links to the longer pages.
set -euo pipefail
export LC_ALL=C.UTF-8
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL $1"
  failures=$((failures + 1))
}

script=$root/scripts/windows/readme-txt.sh
out=$work/README.txt
bash "$script" "$root/README.ru.md" "$root/README.md" >"$out" || fail "the script fails on the READMEs"
tr -d '\r' <"$out" >"$work/plain.txt"

# Line ends: every line ends in CR LF, and no CR stands anywhere else.
[ "$(grep -c $'\r$' "$out")" = "$(wc -l <"$out")" ] || fail "a line does not end in CR LF"
[ "$(tr -cd '\r' <"$out" | wc -c)" = "$(wc -l <"$out")" ] || fail "a CR stands inside a line"

# Every heading of the user sections is a line of its own, underlined, in the README's order,
# the Russian README's before the English one's.
headings() {
  sed -n '/^## \(Further reading\|Подробнее\)$/q; s/^#\{1,\} //p' "$1"
}
expected=$({ headings "$root/README.ru.md"; headings "$root/README.md"; })
[ "$(echo "$expected" | grep -c .)" -ge 10 ] || fail "the READMEs have fewer user sections than expected"
found=$(grep -B1 -E '^(=+|-+)$' "$work/plain.txt" | grep -vE '^(=+|-+|--)$')
[ "$found" = "$expected" ] || fail "the headings differ from the READMEs' user sections: $found"

# What a translator needs on Windows: the window's captions, the commands, the word list, the licences.
for text in 'Нажмите «Подключиться к EXE-файлу»' 'Press "Подключиться к EXE-файлу"' \
  'glyphary-cli export A.EXE -o arena.po' 'glyphary-cli merge A.EXE arena.po --update' \
  '%APPDATA%\Glyphary\words.txt' 'сжат упаковщиком PKLITE' 'packed with PKLITE' \
  'LGPL-3.txt' 'THIRD-PARTY.txt'; do
  grep -qF -- "$text" "$work/plain.txt" || fail "README.txt lacks: $text"
done

# No Markdown: no picture, link, bold mark or code quote; no link to the other README; nothing of
# the links to the longer pages, which the package does not carry.
for markup in '![' '](' '**' '`' 'По-русски:' 'In English:' 'Further reading' 'Подробнее' \
  'docs/reference.md'; do
  ! grep -qF -- "$markup" "$work/plain.txt" || fail "README.txt holds: $markup"
done

# A README without the heading of the longer pages is refused, and nothing is written for it.
printf '# Title\n\nText.\n' >"$work/bare.md"
if bash "$script" "$work/bare.md" >"$work/bare.txt" 2>"$work/bare.err"; then
  fail "a README without its links heading is taken"
fi
grep -qF 'has no heading' "$work/bare.err" || fail "the refusal does not say why: $(cat "$work/bare.err")"

# The marks inside a line: a link keeps its text, a picture and the language line go, runs of blank
# lines become one, and the text ends without a blank line.
cat >"$work/marks.md" <<'EOF'
# Title

In English: [README.md](README.md)

![a picture](docs/shot.png)


See **the** [reference](docs/reference.md) and `glyphary-cli --help`.

    indented command

## Further reading

- gone
EOF
printf 'Title\r\n=====\r\n\r\nSee the reference and glyphary-cli --help.\r\n\r\n    indented command\r\n' >"$work/marks.expected"
bash "$script" "$work/marks.md" >"$work/marks.txt" || fail "the script fails on a small README"
cmp -s "$work/marks.txt" "$work/marks.expected" ||
  fail "the small README comes out as: $(od -c "$work/marks.txt" | head -20)"

exit "$failures"
