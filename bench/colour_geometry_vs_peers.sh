#!/usr/bin/env bash
# Times ImageMagick (and libvips when installed) on the operations of colour_geometry_bench, on a
# 6000 x 4000 picture in the same run, with each peer's plain copy beside it so file costs can be
# taken out; then runs our benchmark at the same size. Ratios: ours / (peer - peer copy).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BIN="${1:-$ROOT/build/release/bench/colour_geometry_bench}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
LIMITS=(-limit memory 16GiB -limit map 16GiB -limit disk 16GiB)
convert "${LIMITS[@]}" -seed 7 -size 6000x4000 plasma:fractal -depth 8 "$WORK/in.ppm"
t() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); echo "$e - $s" | bc; }
printf "%-34s %s\n" "convert copy" "$(t convert "${LIMITS[@]}" "$WORK/in.ppm" "$WORK/o.ppm")"
printf "%-34s %s\n" "convert brightness-contrast" "$(t convert "${LIMITS[@]}" "$WORK/in.ppm" -brightness-contrast 4x20 "$WORK/o.ppm")"
printf "%-34s %s\n" "convert -auto-level" "$(t convert "${LIMITS[@]}" "$WORK/in.ppm" -auto-level "$WORK/o.ppm")"
printf "%-34s %s\n" "convert -resize 90%" "$(t convert "${LIMITS[@]}" "$WORK/in.ppm" -resize 90% "$WORK/o.ppm")"
printf "%-34s %s\n" "convert -resize 200%" "$(t convert "${LIMITS[@]}" "$WORK/in.ppm" -resize 200% "$WORK/o.ppm")"
printf "%-34s %s\n" "convert -rotate 90" "$(t convert "${LIMITS[@]}" "$WORK/in.ppm" -rotate 90 "$WORK/o.ppm")"
printf "%-34s %s\n" "convert -flop" "$(t convert "${LIMITS[@]}" "$WORK/in.ppm" -flop "$WORK/o.ppm")"
printf "%-34s %s\n" "convert -distort Perspective" "$(t convert "${LIMITS[@]}" "$WORK/in.ppm" -distort Perspective '0,0 1200,0 5999,0 4799,0 5999,3999 5999,3999 0,3999 0,3999' "$WORK/o.ppm")"
if command -v vips >/dev/null; then
  printf "%-34s %s\n" "vips copy" "$(t vips copy "$WORK/in.ppm" "$WORK/o.v")"
  printf "%-34s %s\n" "vips linear" "$(t vips linear "$WORK/in.ppm" "$WORK/o.v" 1.2 -15.6)"
  printf "%-34s %s\n" "vips hist_find" "$(t vips hist_find "$WORK/in.ppm" "$WORK/o.v")"
  printf "%-34s %s\n" "vips resize 0.9 linear" "$(t vips resize "$WORK/in.ppm" "$WORK/o.v" 0.9 --kernel linear)"
  printf "%-34s %s\n" "vips resize 2 linear" "$(t vips resize "$WORK/in.ppm" "$WORK/o.v" 2 --kernel linear)"
fi
echo
"$BIN" 2>/dev/null | grep BM_
