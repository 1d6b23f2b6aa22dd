#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the program icon's PNGs from glyphary.svg: 256 x 256 in full colour, 32 x 32 in 16 colours;
# and glyphary.ico, the Windows programs' icon, at the sizes Windows asks for.
# Needs rsvg-convert (librsvg2-bin), ImageMagick and icotool (icoutils); the files are committed, so a
# build never runs this.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rsvg-convert -w 256 -h 256 glyphary.svg -o "$work/256.png"
convert "$work/256.png" -strip PNG32:glyphary-256.png

# The small picture keeps the master's own colours plus the few edge tones the letter needs, and one
# fully transparent entry, so that it reads as the same drawing at 32 px without dithering noise.
palette=(F4E3B0 E0C47C 8C7A5A 5A3A1A B07434 4A2C10 E2AD68 A01818 A46C30 653E19 EBCDA0 BD5F4D E2B890
         C7765E D9A08A)
swatches=()
for colour in "${palette[@]}"; do swatches+=("xc:#$colour"); done
convert "${swatches[@]}" xc:black +append "$work/palette.png"

rsvg-convert -w 32 -h 32 glyphary.svg -o "$work/32.png"
convert "$work/32.png" -channel A -threshold 50% +channel -background black -alpha background -alpha off \
    -dither None -remap "$work/palette.png" -transparent black -strip -define png:bit-depth=4 \
    PNG8:glyphary-32.png

# The same picture compiled into the program as MAINICON: XPM is read by the toolkit itself, with no
# image plug-in to look up at start-up.
{
    echo "// MAINICON: the program's icon, 32 x 32 in 16 colours, made from glyphary-32.png by render.sh."
    convert glyphary-32.png xpm:- | sed -e '1d' -e 's/^static const char \*[^[]*\[\]/static const char* const MAINICON[]/'
} > glyphary-32.xpm

# Windows picks the size it shows from the icon file: 16 to 48 for lists and the taskbar, 64 to 256 for
# Explorer's larger views. Each is drawn from the master at its own size rather than scaled from
# another; the largest is kept as PNG inside the file, as Windows stores it.
sizes=(16 24 32 48 64 128)
pictures=()
for size in "${sizes[@]}"; do
    rsvg-convert -w "$size" -h "$size" glyphary.svg -o "$work/ico-$size.png"
    pictures+=("$work/ico-$size.png")
done
icotool -c -o glyphary.ico "${pictures[@]}" -r glyphary-256.png
