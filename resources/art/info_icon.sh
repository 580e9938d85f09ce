#!/usr/bin/env bash
# Draws the tool windows' movie-information icon: "info_mplayer1.tif" (at rest),
# "info_mplayer2.tif" (pressed), 18 x 18, and their shared mask "info_mplayer1_mask.jpg"
# (black opaque, white transparent). Run from the repository root.
set -euo pipefail
out=resources/files
draw() {  # $1 fill colour, $2 file
  convert -size 18x18 xc:white -fill "$1" -stroke '#1d3f7a' -strokewidth 1 -draw 'circle 8.5,8.5 8.5,0.8' \
    -stroke none -fill white -draw 'rectangle 7.5,7 9.5,13.5' -draw 'circle 8.5,4.6 8.5,3.4' \
    -alpha off -compress lzw "$2"
}
draw '#3b78d8' "$out/info_mplayer1.tif"
draw '#1d4a96' "$out/info_mplayer2.tif"
convert -size 18x18 xc:white -fill black -draw 'circle 8.5,8.5 8.5,0' -quality 95 "$out/info_mplayer1_mask.jpg"
