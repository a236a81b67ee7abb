#!/bin/sh
# Seeds of the clipboard bitmap reader: the BMP seeds and the clipboard test fixtures without their
# 14-byte file header (a clipboard bitmap is a BMP file's header, palette and rows).
set -e
cd "$(dirname "$0")"
for f in bmp_fuzz/*.bmp ../../tests/fixtures/clipboard/*.bmp; do
    tail -c +15 "$f" > "clipboard_dib_fuzz/$(basename "$f" .bmp).dib"
done
