#!/usr/bin/env bash
# Times the neighbourhood filters beside ImageMagick (and libvips when installed) on a 6000 x 4000
# picture, in one run, and prints each peer's time with its plain file copy so file costs can be
# taken out. Our own figures come from build/release/bench/filters_a_bench (same size, one and all threads).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BIN="${1:-$ROOT/build/release/bench/filters_a_bench}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
LIMITS=(-limit memory 16GiB -limit map 16GiB -limit disk 16GiB)
convert "${LIMITS[@]}" -seed 7 -size 6000x4000 plasma:fractal -depth 8 "$WORK/in.ppm"

t() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); echo "$e - $s" | bc; }

echo "peer                                seconds"
printf "%-35s %s\n" "convert copy" "$(t convert "${LIMITS[@]}" "$WORK/in.ppm" "$WORK/o.ppm")"
printf "%-35s %s\n" "convert emphasis 3x3" "$(t convert "${LIMITS[@]}" "$WORK/in.ppm" -morphology Convolve '3x3:-1,-1,-1,-1,12,-1,-1,-1,-1' "$WORK/o.ppm")"
printf "%-35s %s\n" "convert emboss" "$(t convert "${LIMITS[@]}" "$WORK/in.ppm" -emboss 1 "$WORK/o.ppm")"
printf "%-35s %s\n" "convert edge" "$(t convert "${LIMITS[@]}" "$WORK/in.ppm" -edge 1 "$WORK/o.ppm")"
printf "%-35s %s\n" "convert mean 9x9" "$(t convert "${LIMITS[@]}" "$WORK/in.ppm" -statistic Mean 9x9 "$WORK/o.ppm")"
printf "%-35s %s\n" "convert minimum 20x20" "$(t convert "${LIMITS[@]}" "$WORK/in.ppm" -statistic Minimum 20x20 "$WORK/o.ppm")"
printf "%-35s %s\n" "convert maximum 20x20" "$(t convert "${LIMITS[@]}" "$WORK/in.ppm" -statistic Maximum 20x20 "$WORK/o.ppm")"
printf "%-35s %s\n" "convert median 5x5" "$(t convert "${LIMITS[@]}" "$WORK/in.ppm" -statistic Median 5x5 "$WORK/o.ppm")"
if command -v vips >/dev/null; then
  printf "%-35s %s\n" "vips copy" "$(t vips copy "$WORK/in.ppm" "$WORK/o.v")"
  printf "%-35s %s\n" "vips sobel" "$(t vips sobel "$WORK/in.ppm" "$WORK/o.v")"
  printf "%-35s %s\n" "vips rank 20x20 min" "$(t vips rank "$WORK/in.ppm" "$WORK/o.v" 20 20 0)"
  printf "%-35s %s\n" "vips rank 20x20 max" "$(t vips rank "$WORK/in.ppm" "$WORK/o.v" 20 20 399)"
  printf "%-35s %s\n" "vips rank 5x5 median" "$(t vips rank "$WORK/in.ppm" "$WORK/o.v" 5 5 12)"
fi
echo
echo "ours, all threads:"
"$BIN" --benchmark_format=console 2>/dev/null | grep BM_
echo "ours, one thread:"
OMP_NUM_THREADS=1 "$BIN" --benchmark_format=console 2>/dev/null | grep BM_
