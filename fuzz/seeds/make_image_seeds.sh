#!/usr/bin/env bash
# Writes the seed pictures of the image fuzz targets with ImageMagick's convert.
# The committed seeds were made by this script; run it again to renew them.
set -euo pipefail
cd "$(dirname "$0")"
convert=${CONVERT:-/usr/bin/convert}
mkdir -p image_bmp image_gif image_wbmp image_any image_png image_ico image_tga
# Runs give the same bytes: the random pictures take their seed before they are
# made, and PNG files carry no time of writing.
pic() { "$convert" -size "$1" "$2" "${@:3}"; }
nodate=(-define png:exclude-chunks=date,time)

pic 13x7 gradient:red-blue -colors 2 -type palette BMP3:image_bmp/pal1.bmp
pic 9x5 -seed 1 plasma:fractal -colors 16 -type palette BMP3:image_bmp/pal4.bmp
pic 11x6 gradient:yellow-navy -colors 200 -type palette BMP3:image_bmp/pal8.bmp
pic 31x9 gradient:red-blue -colors 30 -type palette -compress RLE BMP3:image_bmp/rle8.bmp
pic 5x4 gradient:green-white -type truecolor BMP3:image_bmp/rgb24.bmp
pic 5x4 gradient:green-white -define bmp:subtype=RGB565 BMP:image_bmp/rgb565.bmp
pic 4x3 gradient:none-red -type truecoloralpha BMP:image_bmp/rgba32.bmp
pic 6x3 gradient:red-blue -colors 16 -type palette BMP2:image_bmp/os2.bmp
pic 11x6 gradient:yellow-navy -colors 20 -type palette BMP:image_bmp/pal8v5.bmp

pic 12x8 gradient:red-blue -colors 4 image_gif/small.gif
pic 16x16 -seed 2 plasma:fractal -colors 64 -interlace GIF image_gif/interlaced.gif
"$convert" -delay 10 -dispose Background -size 10x10 xc:red \( -size 4x4 xc:blue -repage +3+3 \) \
  -dispose Previous \( -size 5x2 xc:none -repage +1+1 \) -loop 0 image_gif/animated.gif
"$convert" -size 8x6 xc:none -fill green -draw 'rectangle 2,2 5,4' image_gif/transparent.gif

# A 16384 x 16383 screen with a 256-colour table and two 1 x 1 frames: 816 bytes.
python3 - <<'PY'
import struct
out = b'GIF89a' + struct.pack('<HH', 16384, 16383) + bytes([0xF7, 0, 0])
out += b''.join(bytes([i, 0, 255 - i]) for i in range(256))
for f in range(2):
    bits = 256 | (f << 9) | (257 << 18)
    out += b',' + struct.pack('<HHHH', f, 0, 1, 1) + b'\0' + bytes([8, 4]) + struct.pack('<I', bits) + b'\0'
open('image_gif/bomb.gif', 'wb').write(out + b';')
PY

pic 19x5 gradient:black-white -monochrome WBMP:image_wbmp/small.wbmp
pic 130x2 gradient:black-white -monochrome WBMP:image_wbmp/wide.wbmp

pic 9x7 gradient:red-blue -colors 6 "${nodate[@]}" PNG8:image_png/pal.png
pic 8x5 gradient:black-white -depth 2 -type grayscale "${nodate[@]}" PNG:image_png/grey2.png
pic 7x6 gradient:none-green -interlace PNG "${nodate[@]}" PNG32:image_png/rgba_adam7.png
pic 5x4 gradient:red-yellow -depth 16 "${nodate[@]}" PNG48:image_png/rgb16.png
pic 6x5 gradient:blue-white -transparent white "${nodate[@]}" PNG24:image_png/rgb_trns.png

"$convert" -size 16x16 gradient:red-blue -size 8x8 gradient:green-white -colors 16 ICO:image_ico/pal.ico
pic 8x8 gradient:none-red ICO:image_ico/alpha.ico
pic 256x1 gradient:none-red ICO:image_ico/wide.ico
pic 256x256 xc:none -fill red -draw 'rectangle 10,10 50,50' ICO:image_ico/png_entry.ico
pic 6x6 -seed 3 plasma:fractal -colors 4 CUR:image_ico/cursor.cur

pic 9x5 gradient:red-blue -compress None TGA:image_tga/rgb24.tga
pic 9x5 gradient:none-blue -compress RLE TGA:image_tga/rgba_rle.tga
pic 11x4 gradient:red-blue -colors 12 -type palette -compress RLE TGA:image_tga/pal_rle.tga
pic 7x3 gradient:black-white -type grayscale -compress RLE TGA:image_tga/grey_rle.tga

cp image_bmp/pal4.bmp image_bmp/rle8.bmp image_gif/animated.gif image_wbmp/small.wbmp image_png/pal.png image_ico/pal.ico \
  image_tga/rgb24.tga image_any/
