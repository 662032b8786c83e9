#!/usr/bin/env bash
# Renders the desktop icons from the web client's mark (web/public/mark.svg), so the window,
# the About panel, the desktop entry and the page all show one logo. Needs ImageMagick; run it
# again whenever the mark changes (the build embeds icons/256x256.png).
set -euo pipefail
cd "$(dirname "$0")"
mark=../../web/public/mark.svg
[ -f "$mark" ] || { echo "make-icons: $mark is missing" >&2; exit 1; }
draw() {
  local size=$1 out=$2
  convert -background none -density 384 "$mark" -resize "${size}x${size}" -gravity center -extent "${size}x${size}" \
    -depth 8 -strip "PNG32:icons/$out"
}
draw 32 32x32.png
draw 128 128x128.png
draw 256 128x128@2x.png
draw 256 256x256.png
