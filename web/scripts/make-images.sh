#!/bin/sh
# Draws the client's own images with ImageMagick: the app icon and the sign-in picture.
set -eu
cd "$(dirname "$0")/../public"

# Icon: a paper-coloured rounded square with an ink ring and a blue check stroke.
convert -size 256x256 xc:none \
  -fill '#faf8f3' -stroke '#21221f' -strokewidth 10 -draw 'roundrectangle 16,16 240,240 48,48' \
  -fill none -stroke '#21221f' -strokewidth 14 -draw 'circle 128,128 128,62' \
  -fill none -stroke '#2b66d1' -strokewidth 16 -draw 'polyline 98,130 120,154 162,104' \
  icon.png

# Sign-in picture: a small desk computer, flat and line-drawn.
convert -size 256x256 xc:none \
  -fill '#fefdfa' -stroke '#21221f' -strokewidth 6 -draw 'roundrectangle 48,28 208,188 18,18' \
  -fill '#faf8f3' -strokewidth 4 -draw 'roundrectangle 68,48 188,138 8,8' \
  -fill none -stroke '#2b66d1' -strokewidth 6 -draw 'line 84,72 124,72' -draw 'line 84,92 160,92' -draw 'line 84,112 140,112' \
  -stroke '#21221f' -strokewidth 4 -draw 'line 148,162 184,162' \
  -fill '#fefdfa' -strokewidth 6 -draw 'roundrectangle 36,196 220,232 10,10' \
  -fill '#d8d5cb' -stroke none -draw 'rectangle 56,210 200,216' \
  mac-256.png
