#!/usr/bin/env bash
# Times ImageMagick (and libvips when installed) on the operations of colour_geometry_bench, on a
# 6000 x 4000 picture in the same run, with each peer's plain copy beside it so file costs can be
# taken out; then runs our benchmark at the same size. Ratios: ours / (peer - peer copy).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BIN="${1:-$ROOT/build/release/bench/colour_geometry_bench}"
source "$ROOT/bench/peer_timing.sh"
peer_setup
convert "${LIMITS[@]}" -seed 7 -size 6000x4000 plasma:fractal -depth 8 "$WORK/in.ppm"
peer_time "convert copy" convert "${LIMITS[@]}" "$WORK/in.ppm" "$WORK/o.ppm"
peer_time "convert brightness-contrast" convert "${LIMITS[@]}" "$WORK/in.ppm" -brightness-contrast 4x20 "$WORK/o.ppm"
peer_time "convert -auto-level" convert "${LIMITS[@]}" "$WORK/in.ppm" -auto-level "$WORK/o.ppm"
peer_time "convert -resize 90%" convert "${LIMITS[@]}" "$WORK/in.ppm" -resize 90% "$WORK/o.ppm"
peer_time "convert -resize 200%" convert "${LIMITS[@]}" "$WORK/in.ppm" -resize 200% "$WORK/o.ppm"
peer_time "convert -rotate 90" convert "${LIMITS[@]}" "$WORK/in.ppm" -rotate 90 "$WORK/o.ppm"
peer_time "convert -flop" convert "${LIMITS[@]}" "$WORK/in.ppm" -flop "$WORK/o.ppm"
peer_time "convert -distort Perspective" convert "${LIMITS[@]}" "$WORK/in.ppm" -distort Perspective \
  '0,0 1200,0 5999,0 4799,0 5999,3999 5999,3999 0,3999 0,3999' "$WORK/o.ppm"
if command -v vips >/dev/null; then
  peer_time "vips copy" vips copy "$WORK/in.ppm" "$WORK/o.v"
  # "--" ends the options, so the negative offset is read as a number.
  peer_time "vips linear" vips linear -- "$WORK/in.ppm" "$WORK/o.v" 1.2 -15.6
  peer_time "vips hist_find" vips hist_find "$WORK/in.ppm" "$WORK/o.v"
  peer_time "vips resize 0.9 linear" vips resize "$WORK/in.ppm" "$WORK/o.v" 0.9 --kernel linear
  peer_time "vips resize 2 linear" vips resize "$WORK/in.ppm" "$WORK/o.v" 2 --kernel linear
fi
echo
"$BIN" 2>/dev/null | grep BM_
peer_finish
