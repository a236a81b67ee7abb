#!/usr/bin/env bash
# Times the neighbourhood filters beside ImageMagick (and libvips when installed) on a 6000 x 4000
# picture, in one run, and prints each peer's time with its plain file copy so file costs can be
# taken out. Our own figures come from build/release/bench/filters_a_bench (same size, one and all threads).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BIN="${1:-$ROOT/build/release/bench/filters_a_bench}"
source "$ROOT/bench/peer_timing.sh"
peer_setup
convert "${LIMITS[@]}" -seed 7 -size 6000x4000 plasma:fractal -depth 8 "$WORK/in.ppm"

echo "peer                                seconds"
peer_time "convert copy" convert "${LIMITS[@]}" "$WORK/in.ppm" "$WORK/o.ppm"
peer_time "convert emphasis 3x3" convert "${LIMITS[@]}" "$WORK/in.ppm" -morphology Convolve \
  '3x3:-1,-1,-1,-1,12,-1,-1,-1,-1' "$WORK/o.ppm"
peer_time "convert emboss" convert "${LIMITS[@]}" "$WORK/in.ppm" -emboss 1 "$WORK/o.ppm"
peer_time "convert edge" convert "${LIMITS[@]}" "$WORK/in.ppm" -edge 1 "$WORK/o.ppm"
peer_time "convert mean 9x9" convert "${LIMITS[@]}" "$WORK/in.ppm" -statistic Mean 9x9 "$WORK/o.ppm"
peer_time "convert minimum 20x20" convert "${LIMITS[@]}" "$WORK/in.ppm" -statistic Minimum 20x20 "$WORK/o.ppm"
peer_time "convert maximum 20x20" convert "${LIMITS[@]}" "$WORK/in.ppm" -statistic Maximum 20x20 "$WORK/o.ppm"
peer_time "convert median 5x5" convert "${LIMITS[@]}" "$WORK/in.ppm" -statistic Median 5x5 "$WORK/o.ppm"
if command -v vips >/dev/null; then
  peer_time "vips copy" vips copy "$WORK/in.ppm" "$WORK/o.v"
  peer_time "vips sobel" vips sobel "$WORK/in.ppm" "$WORK/o.v"
  peer_time "vips rank 20x20 min" vips rank "$WORK/in.ppm" "$WORK/o.v" 20 20 0
  peer_time "vips rank 20x20 max" vips rank "$WORK/in.ppm" "$WORK/o.v" 20 20 399
  peer_time "vips rank 5x5 median" vips rank "$WORK/in.ppm" "$WORK/o.v" 5 5 12
fi
echo
echo "ours, all threads:"
"$BIN" --benchmark_format=console 2>/dev/null | grep BM_
echo "ours, one thread:"
OMP_NUM_THREADS=1 "$BIN" --benchmark_format=console 2>/dev/null | grep BM_
peer_finish
