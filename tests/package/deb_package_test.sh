#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from the build tree, unpacks it into a temporary folder, checks what it
# holds, starts the unpacked window program on the offscreen platform to see that it stays up, and runs
# the unpacked command-line program.
# Usage: deb_package_test.sh <cpack> <CPackConfig.cmake>. Exits 77 (skipped) without cpack or dpkg-deb.
set -uo pipefail

cpack=${1:-}
config=${2:-}
if [ -z "$cpack" ] || ! [ -x "$cpack" ] || ! command -v dpkg-deb >/dev/null; then
  echo "SKIP: cpack or dpkg-deb is not available"
  exit 77
fi

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

work=$(mktemp -d)
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Each run packs into its own folder, so that parallel runs of several build trees never meet.
if ! "$cpack" --config "$config" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack could not build the package"
  exit 1
fi
debs=("$work"/out/*.deb)
if [ ${#debs[@]} -ne 1 ] || ! [ -f "${debs[0]}" ]; then
  cat "$work/cpack.log"
  echo "FAIL: expected one .deb in the cpack output, found: ${debs[*]}"
  exit 1
fi
deb=${debs[0]}
echo "package: $(basename "$deb")"

# Control fields: our own name and maintainer, and dependencies read off the linked libraries.
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = glyphary ] || fail "Package is '$(field Package)', not glyphary"
case "$(field Maintainer)" in
  "Glyphary developers <"*">") ;;
  *) fail "Maintainer is '$(field Maintainer)'" ;;
esac
[ -n "$(field Section)" ] || fail "no Section field"
[ -n "$(field Description)" ] || fail "no Description field"
depends=$(field Depends)
echo "depends: $depends"
depends_names=$(awk -F'[,|]' '{ for (i = 1; i <= NF; i++) { split($i, w, " "); print w[1] } }' <<<"$depends")
# The standard dialogs speak Russian through Qt's translations, which no linked library brings.
for lib in libqt6widgets6 libgettextpo0 libhunspell-1.7-0 libstdc++6 libc6 qt6-translations-l10n; do
  grep -Fqx "$lib" <<<"$depends_names" || fail "Depends does not name $lib: '$depends'"
done
# Spelling reads the Russian dictionary, which a user may leave out.
[ "$(field Recommends)" = hunspell-ru ] || fail "Recommends is '$(field Recommends)', not hunspell-ru"

root="$work/root"
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }

bin="$root/usr/bin/glyphary"
desktop="$root/usr/share/applications/glyphary.desktop"
icons="$root/usr/share/icons/hicolor"
[ -x "$bin" ] || fail "usr/bin/glyphary is missing or not executable"
[ -f "$desktop" ] || fail "usr/share/applications/glyphary.desktop is missing"

# Each icon must be the picture its folder promises: the theme does not rescale by content.
check_png() {
  local path=$1 size=$2
  if ! [ -f "$path" ]; then
    fail "${path#"$root"/} is missing"
  elif ! file -b "$path" | grep -q "^PNG image data, $size x $size,"; then
    fail "${path#"$root"/} is not a $size x $size PNG: $(file -b "$path")"
  fi
}
check_png "$icons/32x32/apps/glyphary.png" 32
check_png "$icons/256x256/apps/glyphary.png" 256
svg="$icons/scalable/apps/glyphary.svg"
if ! [ -f "$svg" ]; then
  fail "${svg#"$root"/} is missing"
elif ! grep -q '<svg' "$svg"; then
  fail "${svg#"$root"/} holds no SVG picture"
fi

if [ -f "$desktop" ]; then
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
  else
    fail "desktop-file-validate is not installed (desktop-file-utils)"
  fi
  # The entry must start the packaged program by its plain name, handing it the one file it is to open
  # ("Open with" a DOS executable), and find the packaged icon.
  grep -qx 'Exec=glyphary %f' "$desktop" || fail "the desktop entry's Exec is not 'glyphary %f'"
  grep -qx 'MimeType=application/x-ms-dos-executable;' "$desktop" ||
    fail "the desktop entry names no MIME type for DOS executables"
  grep -qx 'Icon=glyphary' "$desktop" || fail "the desktop entry's Icon is not 'glyphary'"
fi

# Software centres: the metainfo validates offline and launches the packaged desktop entry.
metainfo="$root/usr/share/metainfo/org.example.glyphary.metainfo.xml"
if ! [ -f "$metainfo" ]; then
  fail "usr/share/metainfo/org.example.glyphary.metainfo.xml is missing"
elif ! command -v appstreamcli >/dev/null; then
  fail "appstreamcli is not installed (appstream)"
else
  appstreamcli validate --no-net "$metainfo" || fail "the metainfo does not validate"
  launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
  [ -f "$root/usr/share/applications/$launchable" ] ||
    fail "the metainfo launches '$launchable', which the package does not hold"
  for tag in '<summary xml:lang="ru">' '<p xml:lang="ru">' '<project_license>GPL-3.0-or-later<' \
             '<content_rating ' '<screenshot '; do
    grep -qF "$tag" "$metainfo" || fail "the metainfo has no $tag"
  done
fi

# The licence as Debian reads it, and a changelog for the version being packaged.
copyright="$root/usr/share/doc/glyphary/copyright"
if ! [ -f "$copyright" ]; then
  fail "usr/share/doc/glyphary/copyright is missing"
else
  head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
  grep -qx 'License: GPL-3.0-or-later' "$copyright" || fail "the copyright file does not name GPL-3.0-or-later"
fi
changelog="$root/usr/share/doc/glyphary/changelog.gz"
if ! [ -f "$changelog" ]; then
  fail "usr/share/doc/glyphary/changelog.gz is missing"
elif ! gzip -dc "$changelog" | head -n 1 | grep -qF "glyphary ($(field Version))"; then
  fail "the changelog's newest entry is not version $(field Version)"
fi

# Debian's own check of the package: no error. Its other findings are shown.
if command -v lintian >/dev/null; then
  echo "lintian:"
  lintian --fail-on error --display-info "$deb" 2>&1 | grep -v '^running with root privileges' \
    | tee "$work/lintian.log"
  if [ "${PIPESTATUS[0]}" -ne 0 ] || grep -q '^E: ' "$work/lintian.log"; then
    fail "lintian reports errors"
  fi
else
  fail "lintian is not installed"
fi

if [ -x "$bin" ]; then
  # The unpacked program must find every library on the system, not in the build tree.
  if missing=$(ldd "$bin" 2>&1 | grep 'not found'); then
    fail "libraries not found: $missing"
  fi
  # A run path left in the binary would point into the build tree, which users do not have.
  if readelf -d "$bin" 2>/dev/null | grep -Eq '\((RPATH|RUNPATH)\)'; then
    fail "the packaged binary keeps a run path: $(readelf -d "$bin" | grep -E 'R(UN)?PATH')"
  fi

  # Started plainly, as the desktop entry does, the program must come up and stay up until it is
  # told to stop.
  mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
  (cd "$work" && exec env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" "$bin") \
    >"$work/app.log" 2>&1 &
  app_pid=$!
  # kill -0 would still find the process once it has exited and not been waited for: read its state.
  alive() {
    local state
    state=$(sed -n 's/^.*) \(.\).*/\1/p' "/proc/$app_pid/stat" 2>/dev/null)
    [ -n "$state" ] && [ "$state" != Z ]
  }
  # Up means still alive after two seconds; a start-up failure ends it well before that.
  for _ in $(seq 1 8); do
    alive || break
    sleep 0.25
  done
  if alive; then
    kill -TERM "$app_pid"
    stopped=
    for _ in $(seq 1 40); do
      if ! alive; then
        stopped=yes
        break
      fi
      sleep 0.25
    done
    if [ -z "$stopped" ]; then
      fail "the program did not stop on SIGTERM"
      kill -KILL "$app_pid" 2>/dev/null
    fi
    wait "$app_pid" 2>/dev/null
    app_pid=
  else
    wait "$app_pid"
    code=$?
    app_pid=
    cat "$work/app.log"
    fail "the program exited by itself with code $code before it was stopped"
  fi
fi

# The command-line program and both manual pages.
cli="$root/usr/bin/glyphary-cli"
if ! [ -x "$cli" ]; then
  fail "usr/bin/glyphary-cli is missing or not executable"
else
  if missing=$(ldd "$cli" 2>&1 | grep 'not found'); then
    fail "glyphary-cli: libraries not found: $missing"
  fi
  if ldd "$cli" | grep -q 'libQt6'; then
    fail "glyphary-cli links Qt"
  fi
  version=$("$cli" --version 2>&1) || fail "glyphary-cli --version failed: $version"
  case "$version" in
    "glyphary-cli "[0-9]*) ;;
    *) fail "glyphary-cli --version printed '$version'" ;;
  esac
fi
for page in glyphary glyphary-cli; do
  man_page="$root/usr/share/man/man1/$page.1.gz"
  if ! [ -f "$man_page" ]; then
    fail "usr/share/man/man1/$page.1.gz is missing"
  elif ! gzip -dc "$man_page" | grep -q '^\.TH'; then
    fail "usr/share/man/man1/$page.1.gz is no manual page"
  fi
done
if [ -f "$root/usr/share/man/man1/glyphary-cli.1.gz" ] &&
   ! gzip -dc "$root/usr/share/man/man1/glyphary-cli.1.gz" | grep -q 'COMMANDS'; then
  fail "the manual page of glyphary-cli does not describe its commands"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package checks passed"
