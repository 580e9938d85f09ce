#!/usr/bin/env bash
# Draws the application icon shown in the About window: "Icon_128.tif" (128 x 128) and its mask
# "Icon_128_mask.jpg" (black opaque, white transparent). Run from the repository root.
set -euo pipefail
out=resources/files
convert -size 128x128 xc:none \
  \( -size 120x120 gradient:'#2b4a8c'-'#0f1c3a' \) -geometry +4+4 -composite \
  -fill none -stroke '#e8eefc' -strokewidth 4 -draw 'roundrectangle 22,34 106,94 6,6' \
  -stroke none -fill '#e8eefc' \
  -draw 'rectangle 26,26 34,31' -draw 'rectangle 42,26 50,31' -draw 'rectangle 58,26 66,31' \
  -draw 'rectangle 74,26 82,31' -draw 'rectangle 90,26 98,31' \
  -draw 'rectangle 26,97 34,102' -draw 'rectangle 42,97 50,102' -draw 'rectangle 58,97 66,102' \
  -draw 'rectangle 74,97 82,102' -draw 'rectangle 90,97 98,102' \
  -fill '#ffd24a' -draw 'polygon 64,42 69,57 85,57 72,66 77,82 64,72 51,82 56,66 43,57 59,57' \
  -alpha off -compress lzw "$out/Icon_128.tif"
convert -size 128x128 xc:white -fill black -draw 'roundrectangle 4,4 123,123 18,18' \
  -quality 95 "$out/Icon_128_mask.jpg"
