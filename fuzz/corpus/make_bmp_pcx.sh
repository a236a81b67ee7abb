#!/usr/bin/env bash
# Makes the seed corpora of bmp_fuzz, pcx_fuzz and dispatch_fuzz with ImageMagick and Pillow:
# tiny pictures in every variant the readers know. Run from anywhere.
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
mkdir -p "$HERE/bmp_fuzz" "$HERE/pcx_fuzz" "$HERE/dispatch_fuzz"

convert -size 7x5 gradient:red-blue "$TMP/rgb.ppm"
convert -size 7x5 pattern:checkerboard -monochrome "$TMP/bw.ppm"
convert "$TMP/rgb.ppm" -colors 12 "$TMP/pal.ppm"

B="$HERE/bmp_fuzz"
convert "$TMP/bw.ppm" -monochrome "BMP3:$B/1bit.bmp"
convert "$TMP/bw.ppm" -type Bilevel "BMP2:$B/core_1bit.bmp"
convert "$TMP/pal.ppm" -type Palette "BMP3:$B/4bit.bmp"
convert "$TMP/pal.ppm" -type Palette "BMP2:$B/core_4bit.bmp"
convert "$TMP/pal.ppm" -type Palette "BMP:$B/v5_4bit.bmp"
convert "$TMP/rgb.ppm" -type Palette -compress RLE "BMP3:$B/rle8.bmp"
convert "$TMP/rgb.ppm" -define bmp:subtype=RGB565 "BMP:$B/16bit_565.bmp"
convert "$TMP/rgb.ppm" "BMP3:$B/24bit.bmp"
convert "$TMP/rgb.ppm" -alpha set "BMP:$B/32bit_bitfields.bmp"
/usr/bin/python3 - "$TMP" "$B" "$HERE/pcx_fuzz" <<'PY'
import sys
from PIL import Image
tmp, bmp, pcx = sys.argv[1:]
rgb = Image.open(tmp + "/rgb.ppm")
rgb.convert("P", palette=Image.Palette.ADAPTIVE, colors=12).save(bmp + "/pil_8bit.bmp")
rgb.convert("RGBA").save(bmp + "/pil_32bit.bmp")
rgb.save(pcx + "/pil_24bit.pcx")
rgb.convert("L").save(pcx + "/pil_8bit.pcx")
Image.open(tmp + "/bw.ppm").convert("1", dither=Image.Dither.NONE).save(pcx + "/pil_1bit.pcx")
PY
convert "$TMP/rgb.ppm" "PCX:$HERE/pcx_fuzz/im_24bit.pcx"
convert "$TMP/pal.ppm" -type Palette "PCX:$HERE/pcx_fuzz/im_8bit.pcx"

D="$HERE/dispatch_fuzz"
cp "$B/24bit.bmp" "$B/core_4bit.bmp" "$B/rle8.bmp" "$D/"
cp "$HERE/pcx_fuzz/pil_1bit.pcx" "$HERE/pcx_fuzz/im_8bit.pcx" "$D/"
convert "$TMP/rgb.ppm" -quality 80 "JPEG:$D/small.jpg"
convert "$TMP/pal.ppm" "GIF:$D/small.gif"
convert "$TMP/rgb.ppm" -compress None "TIFF:$D/small.tif"
