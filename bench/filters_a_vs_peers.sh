#!/usr/bin/env bash
# Times the neighbourhood filters beside libvips and ImageMagick on a 6000 x 4000 picture in one run and
# prints one table: our time (bench/filters_a_bench, 8 threads unless OMP_NUM_THREADS says otherwise), each
# peer's time less its plain file copy (the peers read and write files, ours works in memory), and the
# ratio against the target: at most 2x libvips and under ImageMagick, every filter under 2 s.
#
#   bench/filters_a_vs_peers.sh [BENCH_BINARY] [RUNS]      (defaults: build/rel/bench/filters_a_bench, 1)
#
# With RUNS above 1 every command (ours and the peers') runs that many times and the median is shown.
# Every command's exit status is checked: a failing one prints FAILED and the script exits non-zero.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BIN="${1:-$ROOT/build/rel/bench/filters_a_bench}"
RUNS="${2:-1}"
[ -x "$BIN" ] || { echo "no $BIN: build the benchmarks first (-DQUILL_BENCH=ON)" >&2; exit 2; }
source "$ROOT/bench/peer_timing.sh"
peer_setup
export OMP_NUM_THREADS="${OMP_NUM_THREADS:-8}"
convert "${LIMITS[@]}" -seed 7 -size 6000x4000 plasma:fractal -depth 8 "$WORK/in.ppm"
# libvips' integer convolution mask for the emphasis kernel: width, height, scale (the kernel's sum), offset.
printf '3 3 4 0\n-1 -1 -1\n-1 12 -1\n-1 -1 -1\n' >"$WORK/emphasis.mat"

declare -A SECONDS_OF
# seconds LABEL CMD...: the median of RUNS runs of CMD into SECONDS_OF[LABEL]; a failure is reported.
seconds() {
  local label="$1"
  shift
  local times=() s e status
  for _ in $(seq "$RUNS"); do
    status=0
    s=$(date +%s.%N)
    "$@" >/dev/null 2>"$WORK/peer.err" || status=$?
    e=$(date +%s.%N)
    if [ "$status" -ne 0 ]; then
      printf "%-28s FAILED (exit %d): %s\n" "$label" "$status" "$(tail -c 300 "$WORK/peer.err" | tr '\n' ' ')"
      PEER_FAILURES=$((PEER_FAILURES + 1))
      return 0
    fi
    times+=("$(echo "$e - $s" | bc)")
  done
  SECONDS_OF[$label]=$(printf '%s\n' "${times[@]}" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')
}

seconds "convert copy" convert "${LIMITS[@]}" "$WORK/in.ppm" "$WORK/o.ppm"
seconds "convert emphasis" convert "${LIMITS[@]}" "$WORK/in.ppm" -morphology Convolve \
  '3x3:-1,-1,-1,-1,12,-1,-1,-1,-1' "$WORK/o.ppm"
seconds "convert edge" convert "${LIMITS[@]}" "$WORK/in.ppm" -edge 1 "$WORK/o.ppm"
seconds "convert mean 9x9" convert "${LIMITS[@]}" "$WORK/in.ppm" -statistic Mean 9x9 "$WORK/o.ppm"
seconds "convert minimum 20x20" convert "${LIMITS[@]}" "$WORK/in.ppm" -statistic Minimum 20x20 "$WORK/o.ppm"
seconds "convert maximum 20x20" convert "${LIMITS[@]}" "$WORK/in.ppm" -statistic Maximum 20x20 "$WORK/o.ppm"
seconds "convert median 5x5" convert "${LIMITS[@]}" "$WORK/in.ppm" -statistic Median 5x5 "$WORK/o.ppm"
if command -v vips >/dev/null; then
  seconds "vips copy" vips copy "$WORK/in.ppm" "$WORK/o.v"
  seconds "vips conv emphasis" vips conv "$WORK/in.ppm" "$WORK/o.v" "$WORK/emphasis.mat" --precision integer
  seconds "vips sobel" vips sobel "$WORK/in.ppm" "$WORK/o.v"
  seconds "vips rank 20x20 min" vips rank "$WORK/in.ppm" "$WORK/o.v" 20 20 0
  seconds "vips rank 20x20 max" vips rank "$WORK/in.ppm" "$WORK/o.v" 20 20 399
  seconds "vips rank 5x5 median" vips rank "$WORK/in.ppm" "$WORK/o.v" 5 5 12
fi

# Ours: the median of RUNS runs of the whole benchmark, in seconds per benchmark.
declare -A OURS
for _ in $(seq "$RUNS"); do
  "$BIN" --benchmark_format=console >"$WORK/ours.txt" 2>/dev/null || {
    echo "ours: $BIN failed"
    PEER_FAILURES=$((PEER_FAILURES + 1))
    break
  }
  while read -r name value unit _; do
    name="${name%%/*}"
    case "$unit" in
      ns) value=$(echo "$value / 1000000000" | bc -l) ;;
      us) value=$(echo "$value / 1000000" | bc -l) ;;
      ms) value=$(echo "$value / 1000" | bc -l) ;;
    esac
    OURS[$name]="${OURS[$name]:-} $value"
  done < <(grep '^BM_' "$WORK/ours.txt")
done
median() { printf '%s\n' $1 | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# row OURS_BENCH PEER PEER_COPY TARGET_RATIO: ours, the peer less its copy, and their ratio.
row() {
  local bench="$1" peer="$2" copy="$3" target="$4"
  local ours="${OURS[$bench]:-}" p="${SECONDS_OF[$peer]:-}" c="${SECONDS_OF[$copy]:-}"
  [ -n "$ours" ] || { printf "%-18s %-24s no figure of ours\n" "$bench" "$peer"; return; }
  ours=$(median "$ours")
  if [ -z "$p" ] || [ -z "$c" ]; then
    printf "%-18s %-24s %8.0f ms  (no peer)\n" "$bench" "$peer" "$(echo "$ours * 1000" | bc -l)"
    return
  fi
  local net ratio mark=""
  net=$(echo "$p - $c" | bc -l)
  if (($(echo "$net <= 0" | bc -l))); then net=0.001; fi
  ratio=$(echo "$ours / $net" | bc -l)
  if (($(echo "$ratio > $target" | bc -l))); then mark="  over"; fi
  printf "%-18s %-24s %8.0f %8.0f %7.2f %6s%s\n" "$bench" "$peer" "$(echo "$ours * 1000" | bc -l)" \
    "$(echo "$net * 1000" | bc -l)" "$ratio" "$target" "$mark"
}
# bound OURS_BENCH: ours against the 2 s every filter keeps to.
bound() {
  local ours="${OURS[$1]:-}"
  [ -n "$ours" ] || return 0
  ours=$(median "$ours")
  local mark=""
  if (($(echo "$ours > 2" | bc -l))); then mark="  over"; fi
  printf "%-18s %-24s %8.0f %8.0f %7.2f %6s%s\n" "$1" "2 s bound" "$(echo "$ours * 1000" | bc -l)" 2000 \
    "$(echo "$ours / 2" | bc -l)" 1 "$mark"
}

echo "ours ($OMP_NUM_THREADS threads)  peer (net of its file copy)  ours ms  peer ms   ratio target"
row BM_Emphasis "vips conv emphasis" "vips copy" 2
row BM_Emphasis "convert emphasis" "convert copy" 1
row BM_EdgeEnhance "vips sobel" "vips copy" 2
row BM_EdgeEnhance "convert edge" "convert copy" 1
# The peers' plasma picture is smooth: the smooth scene is the comparable one for noise removal.
row BM_Noise5Smooth "vips rank 5x5 median" "vips copy" 2
row BM_Noise5Smooth "convert median 5x5" "convert copy" 1
row BM_Noise5 "vips rank 5x5 median" "vips copy" 2
row BM_Blur9 "convert mean 9x9" "convert copy" 1
row BM_Erode20 "vips rank 20x20 min" "vips copy" 2
row BM_Erode20 "convert minimum 20x20" "convert copy" 1
row BM_Dilate20 "vips rank 20x20 max" "vips copy" 2
row BM_Dilate20 "convert maximum 20x20" "convert copy" 1
for b in BM_Emphasis BM_Blur9 BM_Erode20 BM_Dilate20 BM_Noise5 BM_Noise5Smooth BM_EdgeEnhance BM_Stamp BM_Stamp30; do
  bound "$b"
done
echo "(ratio: ours over the peer's net seconds; 'over' marks a ratio above its target)"
peer_finish
