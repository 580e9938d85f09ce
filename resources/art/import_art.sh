#!/usr/bin/env bash
# Draws the import pictures: the placeholder screenshot (JPEG and PNG) and the empty screenshot well.
# Run from the repository root; writes into resources/files/.
set -euo pipefail
out=resources/files
mkdir -p "$out"

# Placeholder screenshot, 320 x 240: a grey frame with a film strip and a struck-through lens.
placeholder() {
  convert -size 320x240 xc:'#3a3f47' \
    -fill '#2a2e34' -draw 'rectangle 0,0 319,28' -draw 'rectangle 0,211 319,239' \
    -fill '#8a929c' \
    -draw 'rectangle 12,8 28,20' -draw 'rectangle 52,8 68,20' -draw 'rectangle 92,8 108,20' \
    -draw 'rectangle 132,8 148,20' -draw 'rectangle 172,8 188,20' -draw 'rectangle 212,8 228,20' \
    -draw 'rectangle 252,8 268,20' -draw 'rectangle 292,8 308,20' \
    -draw 'rectangle 12,219 28,231' -draw 'rectangle 52,219 68,231' -draw 'rectangle 92,219 108,231' \
    -draw 'rectangle 132,219 148,231' -draw 'rectangle 172,219 188,231' -draw 'rectangle 212,219 228,231' \
    -draw 'rectangle 252,219 268,231' -draw 'rectangle 292,219 308,231' \
    -fill none -stroke '#c9d1db' -strokewidth 8 -draw 'circle 160,120 160,72' \
    -stroke '#d9534f' -strokewidth 10 -draw 'line 122,158 198,82' \
    -depth 8 "$1"
}
placeholder "$out/NotAvailable.png"
convert "$out/NotAvailable.png" -quality 90 "$out/NotAvailable.jpg"

# The empty screenshot well, 64 x 64 with transparency: a dashed rounded frame, a small picture
# (hills and sun) and a downward arrow.
convert -size 64x64 xc:none \
  -fill '#f4f6f8' -stroke '#7d8793' -strokewidth 2 -draw 'roundrectangle 2,2 61,61 8,8' \
  -fill none -stroke '#7d8793' -strokewidth 1 -draw 'rectangle 14,26 49,52' \
  -fill '#9fb4c8' -stroke none -draw 'polygon 15,51 26,38 34,46 40,40 48,51' \
  -fill '#e8b64c' -draw 'circle 41,32 41,29' \
  -fill '#4f6d8a' -draw 'polygon 26,6 38,6 38,13 44,13 32,23 20,13 26,13' \
  PNG32:"$out/DropScreenshot.png"
