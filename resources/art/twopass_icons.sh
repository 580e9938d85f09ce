#!/usr/bin/env bash
# Draws the two-pass tool's icons, 18 x 18 each: the preview icon "prev_mplayer1.tif" (at rest),
# "prev_mplayer2.tif" (pressed) with the mask "prev_mplayer1_mask.jpg", and the reset icon
# "Default.png" / "Default2.png" with the mask "Default_mask.jpg" (black opaque, white
# transparent). Run from the repository root.
set -euo pipefail
out=resources/files
preview() {  # $1 fill colour, $2 file
  convert -size 18x18 xc:white -fill "$1" -stroke '#1f5a24' -strokewidth 1 -draw 'circle 8.5,8.5 8.5,0.8' \
    -stroke none -fill white -draw 'polygon 6.5,4.5 13.5,8.5 6.5,12.5' -alpha off -compress lzw "$2"
}
preview '#45a84d' "$out/prev_mplayer1.tif"
preview '#2a7a31' "$out/prev_mplayer2.tif"
convert -size 18x18 xc:white -fill black -draw 'circle 8.5,8.5 8.5,0' -quality 95 "$out/prev_mplayer1_mask.jpg"
reset() {  # $1 fill colour, $2 file: a round arrow turning back to its start
  convert -size 18x18 xc:white -fill "$1" -stroke '#505050' -strokewidth 1 -draw 'circle 8.5,8.5 8.5,0.8' \
    -fill none -stroke white -strokewidth 1.6 -draw 'arc 4.5,4.5 12.5,12.5 200,480' \
    -stroke none -fill white -draw 'polygon 3,6 7.5,6 5,10' -alpha off "$2"
}
reset '#9a9a9a' "$out/Default.png"
reset '#676767' "$out/Default2.png"
convert -size 18x18 xc:white -fill black -draw 'circle 8.5,8.5 8.5,0' -quality 95 "$out/Default_mask.jpg"
