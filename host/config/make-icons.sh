#!/usr/bin/env bash
# Draws the application icon (a rounded square with an open ring and a check mark, our own
# design) at the sizes the desktop wants. Needs ImageMagick; run it again after a change.
set -euo pipefail
cd "$(dirname "$0")/icons"
draw() {
  local size=$1 out=$2
  convert -size 512x512 xc:none \
    -fill '#1f2a44' -draw 'roundrectangle 16,16 496,496 104,104' \
    -fill none -stroke '#f2b544' -strokewidth 40 -draw 'arc 116,116 396,396 200,520' \
    -stroke '#ffffff' -strokewidth 44 -draw 'polyline 186,262 236,314 334,204' \
    -resize "${size}x${size}" -strip "PNG32:$out"
}
draw 32 32x32.png
draw 128 128x128.png
draw 256 128x128@2x.png
draw 256 256x256.png
