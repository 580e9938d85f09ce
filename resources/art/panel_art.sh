#!/bin/sh
# Draws the movie-list panel's pictures into resources/files/ (ImageMagick).
# Run from anywhere: sh resources/art/panel_art.sh
set -e
out="$(cd "$(dirname "$0")/../files" && pwd)"
cd "$out"

# Found / not-found marks, 18 x 18.
convert -size 18x18 xc:none -fill '#2E9E3E' -stroke '#1F6E2B' -strokewidth 1 -draw 'circle 8.5,8.5 8.5,1' \
  -fill none -stroke white -strokewidth 2.2 -draw 'polyline 4.5,9 7.5,12.5 13,5.5' \
  -define tiff:alpha=associated -compress lzw Accepted.tif
convert -size 18x18 xc:none -fill '#C8322D' -stroke '#8E1F1B' -strokewidth 1 -draw 'circle 8.5,8.5 8.5,1' \
  -stroke white -strokewidth 2.2 -draw 'line 5.5,5.5 11.5,11.5' -draw 'line 11.5,5.5 5.5,11.5' NotAccepted.png

# The frame behind a thumbnail, 76 x 76.
convert -size 76x76 xc:'#D9DDE2' -fill '#EEF1F4' -stroke '#A7AEB6' -strokewidth 1 \
  -draw 'rectangle 0,0 75,75' SCBack76.png

# A movie without a screenshot: a film frame crossed out, 76 x 76.
convert -size 76x76 xc:none -fill '#5B6169' -stroke none -draw 'roundrectangle 4,12 71,63 5,5' \
  -fill '#D9DDE2' -draw 'rectangle 14,18 61,57' \
  -fill '#D9DDE2' -draw 'rectangle 7,16 10,19' -draw 'rectangle 7,26 10,29' -draw 'rectangle 7,36 10,39' \
  -draw 'rectangle 7,46 10,49' -draw 'rectangle 7,56 10,59' \
  -draw 'rectangle 65,16 68,19' -draw 'rectangle 65,26 68,29' -draw 'rectangle 65,36 68,39' \
  -draw 'rectangle 65,46 68,49' -draw 'rectangle 65,56 68,59' \
  -fill none -stroke '#B3261E' -strokewidth 4 -draw 'circle 37.5,37.5 37.5,24' -draw 'line 28,28 47,47' \
  NoScreenshot76.png

# The empty drop target for a new screenshot, 76 x 76.
convert -size 76x76 xc:none -fill '#F7F9FB' -stroke '#7C8692' -strokewidth 2 \
  -draw "stroke-dasharray 6 4 roundrectangle 3,3 72,72 8,8" \
  -fill '#7C8692' -stroke none -draw 'rectangle 33,18 42,40' -draw 'polygon 24,38 51,38 37.5,54' \
  -draw 'rectangle 22,58 53,61' DropScreenshot76.png

# The arrow from the current to the new screenshot, 32 x 32.
convert -size 32x32 xc:none -fill '#3C7DD9' -stroke '#285AA0' -strokewidth 1 \
  -draw 'polygon 3,12 17,12 17,5 29,16 17,27 17,20 3,20' Next.png

# The cancel icon, normal and pressed, 16 x 16.
convert -size 16x16 xc:none -fill '#8A9099' -draw 'circle 7.5,7.5 7.5,0.5' \
  -stroke white -strokewidth 2 -draw 'line 5,5 10,10' -draw 'line 10,5 5,10' Del1.png
convert -size 16x16 xc:none -fill '#4D525A' -draw 'circle 7.5,7.5 7.5,0.5' \
  -stroke white -strokewidth 2 -draw 'line 5,5 10,10' -draw 'line 10,5 5,10' Del2.png

# The web-link button, normal and pressed, 22 x 22: a globe.
for v in "Web.png #3C8AD9 #1F5A99" "Web2.png #1F5A99 #123A66"; do
  set -- $v
  convert -size 22x22 xc:none -fill "$2" -stroke "$3" -strokewidth 1 -draw 'circle 10.5,10.5 10.5,1.5' \
    -fill none -stroke white -strokewidth 1 -draw 'ellipse 10.5,10.5 4,9 0,360' -draw 'line 2,10.5 19,10.5' \
    -draw 'line 10.5,1.5 10.5,19.5' -draw 'line 4,6 17,6' -draw 'line 4,15 17,15' "$1"
done

