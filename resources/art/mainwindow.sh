#!/usr/bin/env bash
# Draws the main window's pictures (panel backdrop, drop well, button bar, playlist buttons,
# colour icons, header arrows, size signs) into resources/files/. Run from anywhere.
set -euo pipefail
out="$(cd "$(dirname "$0")/../files" && pwd)"
cd "$out"

# Panel behind the Auto-shot switch and the drop well.
convert -size 200x150 gradient:'#4b5563'-'#2b313b' \
  -fill none -stroke '#6b7686' -draw "rectangle 0,0 199,149" Background.png

# Drop well: a sunken rounded square with a downward arrow into a tray.
convert -size 64x64 xc:none \
  -fill '#1f242c' -stroke '#9aa6b8' -strokewidth 2 -draw "roundrectangle 3,3 60,60 10,10" \
  -fill none -stroke '#c9d3e3' -strokewidth 2 -draw "line 18,44 46,44" -draw "line 18,44 18,36" -draw "line 46,44 46,36" \
  -fill '#c9d3e3' -stroke none -draw "polygon 26,14 38,14 38,26 44,26 32,38 20,26 26,26" DropA.png
convert DropA.png -alpha extract -negate DropA_mask.jpg

# Thumbnail size signs beside the slider.
convert -size 20x18 xc:none -fill '#e8edf3' -stroke '#5b6573' -draw "rectangle 3,4 16,14" \
  -fill '#8fb3d9' -stroke none -draw "rectangle 5,6 14,12" SizeA.png
convert -size 35x31 xc:none -fill '#e8edf3' -stroke '#5b6573' -strokewidth 2 -draw "rectangle 3,4 31,27" \
  -fill '#8fb3d9' -stroke none -draw "rectangle 6,7 28,24" -fill '#f3d36b' -draw "circle 12,12 15,12" SizeB.png
convert SizeB.png -alpha extract -negate SizeB_mask.jpg

# The bar under the playlist list.
convert -size 202x24 gradient:'#f4f6f8'-'#c9ced6' -fill none -stroke '#8a929e' -draw "line 0,0 201,0" AddDeleteEdit.png

# The three playlist buttons: normal, pressed, and the add button's disabled look.
button() { # name top bottom glyph-colour glyph-draw...
  local name=$1 top=$2 bottom=$3 ink=$4; shift 4
  convert -size 32x22 gradient:"$top"-"$bottom" -fill none -stroke '#8a929e' -draw "line 31,0 31,21" \
    -stroke "$ink" -strokewidth 2 "$@" "$name"
}
plus=(-draw "line 16,6 16,16" -draw "line 11,11 21,11")
minus=(-draw "line 11,11 21,11")
pencil=(-draw "line 11,16 19,8" -draw "line 19,8 21,10" -draw "line 21,10 13,18" -draw "line 11,16 10,19" -draw "line 10,19 13,18")
button AppAdd0.png '#eef0f3' '#d9dde2' '#b4bac3' "${plus[@]}"
button AppAdd1.png '#f4f6f8' '#c9ced6' '#3c4450' "${plus[@]}"
button AppAdd2.png '#aab2bd' '#8d96a3' '#1c2128' "${plus[@]}"
button AppRemove1.png '#f4f6f8' '#c9ced6' '#3c4450' "${minus[@]}"
button AppRemove2.png '#aab2bd' '#8d96a3' '#1c2128' "${minus[@]}"
button AppChange1.png '#f4f6f8' '#c9ced6' '#3c4450' -fill none "${pencil[@]}"
button AppChange2.png '#aab2bd' '#8d96a3' '#1c2128' -fill none "${pencil[@]}"

# Nine playlist colour icons (16 x 18): a small film-strip folder in the colour of its code.
colours=('#7d8a9c' '#d9534f' '#f0883e' '#e5c449' '#5cb85c' '#3fb5b0' '#4a7fd6' '#8e6bd1' '#d36bb3')
for i in 0 1 2 3 4 5 6 7 8; do
  n=$([ $i = 0 ] && echo Playlists.png || echo Playlists$i.png)
  c=${colours[$i]}
  convert -size 16x18 xc:none \
    -fill "$c" -stroke '#2c3440' -strokewidth 1 -draw "roundrectangle 1,3 14,15 2,2" \
    -fill white -stroke none -draw "rectangle 3,5 4,6" -draw "rectangle 3,9 4,10" -draw "rectangle 3,13 4,13" \
    -draw "rectangle 11,5 12,6" -draw "rectangle 11,9 12,10" -draw "rectangle 11,13 12,13" \
    -fill '#ffffff99' -draw "rectangle 6,5 9,13" "$n"
done
convert Playlists.png -alpha extract -negate Playlists_mask.jpg

# Header arrows: pointing down while the list is open, right while it is folded.
convert -size 12x18 xc:none -fill '#3c3c3c' -draw "polygon 2,6 10,6 6,12" Arrow01.png
convert -size 12x18 xc:none -fill '#3c3c3c' -draw "polygon 4,5 10,9 4,13" Arrow02.png
