#!/bin/sh
# Draws the thumbnail grid's three shadow strips (grey: darker = more opaque) with ImageMagick.
# Run from the repository root: sh resources/art/make_grid_art.sh
set -e
out=resources/files
# Right strip: 6 wide, 20 high, from grey at the picture's edge (left) to white.
convert -size 20x6 gradient:'#8a8a8a'-white -rotate -90 -strip "PNG24:$out/rightPrevShadow.png"
# Lower strip: 6 high, 40 wide, from grey at the picture's edge (top) to white. The grid leaves out its
# first 10 columns when it runs this strip along its own top edge.
convert -size 40x6 gradient:'#8a8a8a'-white -strip "PNG24:$out/lowerPrevShadow.png"
# Corner: a quarter disc fading outwards from the picture's corner (top left).
convert -size 12x12 radial-gradient:'#8a8a8a'-white -crop 6x6+6+6 +repage -strip "PNG24:$out/cornerPrevShadow.png"
