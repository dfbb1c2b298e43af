#!/usr/bin/env bash
# Makes the site-icon fixtures with ImageMagick (apt-get install imagemagick);
# the tests check the PNGs with pngcheck.
set -euo pipefail
cd "$(dirname "$0")"
im=/usr/bin/convert
"$im" -size 16x16 xc:'#3366cc' -define png:color-type=2 -strip PNG24:opaque_16.png
"$im" -size 256x256 xc:'rgba(51,102,204,0.5)' -define png:color-type=6 -strip PNG32:rgba_256.png
"$im" -size 180x120 xc:'#3366cc' -define png:color-type=2 -strip PNG24:opaque_180x120.png
"$im" -size 64x64 xc:'#3366cc' -define png:color-type=2 -strip PNG24:opaque_64.png
"$im" -size 40x40 xc:'#336699' -colors 4 -transparent '#336699' -define png:color-type=3 -strip PNG8:palette_trns_40.png
"$im" -size 32x20 xc:red GIF:wide_32x20.gif
"$im" -size 48x48 xc:'#3366cc' ICO:square_48.ico
"$im" -size 20x20 xc:'#3366cc' JPEG:square_20.jpg
