#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages a task needs, only those missing: deps.sh run|test|bench|shots
set -euo pipefail

build=(cmake ninja-build g++ qt6-base-dev qt6-translations-l10n fonts-liberation2 libcli11-dev libgettextpo-dev
       help2man libhunspell-dev)
test=(libgtest-dev libgmock-dev googletest clang libclang-rt-14-dev clang-format clang-tidy
      desktop-file-utils dpkg-dev file libbenchmark-dev gettext appstream lintian translate-toolkit
      hunspell-ru)
bench=(libbenchmark-dev gettext xvfb xauth openbox x11-utils fonts-liberation2 hunspell hunspell-ru)
shots=(xvfb xauth openbox xdotool imagemagick x11-utils wmctrl fonts-liberation2)

want=("${build[@]}")
for task in "$@"; do
  case "$task" in
    run) ;;
    test) want+=("${test[@]}") ;;
    bench) want+=("${bench[@]}") ;;
    shots) want+=("${shots[@]}") ;;
    *) echo "deps.sh: unknown task '$task'" >&2; exit 2 ;;
  esac
done

missing=()
for pkg in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
