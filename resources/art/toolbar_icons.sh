#!/bin/sh
# Draws the toolbar icons of the main window and the movie-list panel: 32 x 32 PNG with alpha.
# Each is drawn at 128 x 128 and scaled down for smooth edges.
# Usage: resources/art/toolbar_icons.sh   (from the top of the source tree)
set -eu
out=resources/files
mkdir -p "$out"

draw() {   # draw NAME  ImageMagick drawing arguments...
    name=$1
    shift
    convert -size 128x128 xc:none "$@" -resize 32x32 -strip "PNG32:$out/$name"
}

# Preferences: three sliders.
draw prefs.png \
    -stroke '#4a4f57' -strokewidth 8 -draw 'line 20,32 108,32' -draw 'line 20,64 108,64' -draw 'line 20,96 108,96' \
    -fill '#e9eef5' -stroke '#2f5f9e' -strokewidth 6 \
    -draw 'circle 44,32 44,46' -draw 'circle 84,64 84,78' -draw 'circle 56,96 56,110'

# Show the movie list: a list sheet with rows.
draw Movielist.png \
    -fill '#f4f7fb' -stroke '#2f5f9e' -strokewidth 5 -draw 'roundrectangle 18,12 110,116 10,10' \
    -fill '#2f5f9e' -stroke none \
    -draw 'rectangle 32,32 44,42' -draw 'rectangle 52,33 96,41' \
    -draw 'rectangle 32,56 44,66' -draw 'rectangle 52,57 96,65' \
    -draw 'rectangle 32,80 44,90' -draw 'rectangle 52,81 96,89'

# Hide the movie list: the list sheet with a red bar across it.
draw MovielistHide.png \
    -fill '#f4f7fb' -stroke '#2f5f9e' -strokewidth 5 -draw 'roundrectangle 18,12 110,116 10,10' \
    -fill '#2f5f9e' -stroke none \
    -draw 'rectangle 32,32 44,42' -draw 'rectangle 52,33 96,41' \
    -draw 'rectangle 32,80 44,90' -draw 'rectangle 52,81 96,89' \
    -fill '#c8322d' -stroke '#7d1b17' -strokewidth 3 -draw 'roundrectangle 8,52 120,72 8,8'

# Quick capture: a camera.
draw Camera.png \
    -fill '#4a4f57' -stroke '#24272b' -strokewidth 4 -draw 'roundrectangle 10,34 118,106 12,12' \
    -draw 'roundrectangle 40,20 80,40 6,6' \
    -fill '#dfe7f1' -stroke '#24272b' -strokewidth 5 -draw 'circle 64,70 64,96' \
    -fill '#2f5f9e' -stroke none -draw 'circle 64,70 64,84' \
    -fill '#f2c94c' -draw 'rectangle 92,44 108,52'

# Favourite sites: a globe.
draw URLs.png \
    -fill '#5aa0e0' -stroke '#1f4f86' -strokewidth 5 -draw 'circle 64,64 64,116' \
    -fill none -stroke '#e9f2fb' -strokewidth 4 \
    -draw 'ellipse 64,64 22,50 0,360' -draw 'line 14,64 114,64' -draw 'line 64,14 64,114' \
    -draw 'line 22,40 106,40' -draw 'line 22,88 106,88'

# Edit the movie profile: a film sheet and a pencil.
draw MovieEdit.png \
    -fill '#3b4a63' -stroke '#1d2533' -strokewidth 4 -draw 'roundrectangle 14,20 114,108 10,10' \
    -fill '#f4f7fb' -stroke none -draw 'rectangle 24,30 36,40' -draw 'rectangle 24,88 36,98' \
    -draw 'rectangle 92,30 104,40' -draw 'rectangle 92,88 104,98' \
    -fill '#f2c94c' -stroke '#7a5b10' -strokewidth 3 -draw 'polygon 40,104 50,78 104,24 118,38 64,92' \
    -fill '#e9d7b0' -draw 'polygon 40,104 50,78 64,92'

# Delete the movie profile: a film sheet crossed out in red.
draw MovieDelete.png \
    -fill '#3b4a63' -stroke '#1d2533' -strokewidth 4 -draw 'roundrectangle 14,20 114,108 10,10' \
    -fill '#f4f7fb' -stroke none -draw 'rectangle 24,30 36,40' -draw 'rectangle 24,88 36,98' \
    -draw 'rectangle 92,30 104,40' -draw 'rectangle 92,88 104,98' \
    -stroke '#d23b32' -strokewidth 16 -draw 'line 40,40 88,88' -draw 'line 88,40 40,88'

# Media information: an "i" in a blue disc.
draw MovieInfo.png \
    -fill '#2f6fbf' -stroke '#1a3f6e' -strokewidth 4 -draw 'circle 64,64 64,114' \
    -fill white -stroke none -draw 'circle 64,38 64,48' -draw 'roundrectangle 56,56 72,98 4,4'

# Search: a magnifier.
draw MovieSearch.png \
    -fill '#dcebf8' -stroke '#3a3f47' -strokewidth 10 -draw 'circle 54,54 54,88' \
    -stroke '#3a3f47' -strokewidth 18 -draw 'line 80,80 112,112'

# Play with a media player: a white triangle in a green disc.
draw MoviePlay.png \
    -fill '#2e9e4f' -stroke '#1b5e2f' -strokewidth 4 -draw 'circle 64,64 64,114' \
    -fill white -stroke none -draw 'polygon 50,38 50,90 94,64'
