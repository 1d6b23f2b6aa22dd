#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the editor and glyphary-cli (installing what is missing) and starts the editor.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DGLYPHARY_BUILD_TESTS=OFF -DGLYPHARY_BUILD_FUZZ=OFF >/dev/null
cmake --build build/release
exec build/release/app/glyphary
