#!/bin/sh
# Draws the client's own images with ImageMagick (SVG through rsvg-convert, Debian's
# librsvg2-bin): the app icon from the one mark, and the sign-in picture.
set -eu
cd "$(dirname "$0")/../public"

# render_mark SIZE OUT: the mark (mark.svg, hand-written shapes) at SIZE × SIZE pixels.
# Every icon of the product, web and desktop, comes from this file with this command.
render_mark() {
  convert -background none -density 384 mark.svg -resize "$1x$1" -define png:exclude-chunks=date,time "$2"
}

render_mark 256 icon.png

# Sign-in picture: a small desk computer, flat and line-drawn.
convert -size 256x256 xc:none \
  -fill '#fefdfa' -stroke '#21221f' -strokewidth 6 -draw 'roundrectangle 48,28 208,188 18,18' \
  -fill '#faf8f3' -strokewidth 4 -draw 'roundrectangle 68,48 188,138 8,8' \
  -fill none -stroke '#2b66d1' -strokewidth 6 -draw 'line 84,72 124,72' -draw 'line 84,92 160,92' -draw 'line 84,112 140,112' \
  -stroke '#21221f' -strokewidth 4 -draw 'line 148,162 184,162' \
  -fill '#fefdfa' -strokewidth 6 -draw 'roundrectangle 36,196 220,232 10,10' \
  -fill '#d8d5cb' -stroke none -draw 'rectangle 56,210 200,216' \
  -define png:exclude-chunks=date,time mac-256.png

# Start and good-evening pictures of the Today page, from their hand-written SVG sources.
for picture in bom_dia boa_noite; do
  rsvg-convert -w 1254 -h 1254 "$picture.svg" -o "$picture.tmp.png"
  convert "$picture.tmp.png" -strip -define png:exclude-chunks=date,time "$picture.png"
  rm -f "$picture.tmp.png"
done

# Plugin marks: our own simple drawings (plugins/*.svg), never a vendor's artwork. The two
# cards that show a PNG get it rendered at twice their 36-pixel size.
for mark in google-calendar wispr-flow; do
  rsvg-convert -w 72 -h 72 "plugins/$mark.svg" -o "plugins/$mark.tmp.png"
  convert "plugins/$mark.tmp.png" -strip -define png:exclude-chunks=date,time "plugins/$mark.png"
  rm -f "plugins/$mark.tmp.png"
done
