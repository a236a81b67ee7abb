#!/usr/bin/env bash
# Times the neighbourhood filters beside libvips and ImageMagick on a 6000 x 4000 picture and prints one
# table against the targets: at most 2x libvips and under ImageMagick, every filter under 2 s.
#
#   bench/filters_a_vs_peers.sh [BENCH_BINARY] [RUNS]      (defaults: build/rel/bench/filters_a_bench, 5)
#
# Paired, alternating rounds (bench/peer_pairs.py): each of RUNS rounds runs ours once, then every peer
# operation followed at once by that peer's plain file copy.
# - ours: bench/filters_a_bench on 8 threads (unless OMP_NUM_THREADS says otherwise), the median over the
#   rounds of the median of 3 repetitions in each run. The layer and its work image are made and written
#   before the timing, as on a document already open (loading the layer into the work image writes every
#   page of it), so a filter's first repetition does not pay for touching them; what a filter allocates
#   for itself is new on every call, as in the program.
# - net: the peer's seconds less those of its copy in the same pair (the peers read and write files, ours
#   works in memory), the median of the pairs. A net under its noise (a tenth of the copy, or the spread of
#   the nets when larger) is printed with a note instead of a ratio.
# - op: ours over the net; job: pair by pair, ours plus the peer's copy over the peer's whole command.
# Every command's exit status is checked: a failing one prints FAILED and the script exits non-zero.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BIN="${1:-$ROOT/build/rel/bench/filters_a_bench}"
RUNS="${2:-5}"
[ -x "$BIN" ] || { echo "no $BIN: build the benchmarks first (-DQUILL_BENCH=ON)" >&2; exit 2; }
source "$ROOT/bench/peer_timing.sh"
peer_setup
export OMP_NUM_THREADS="${OMP_NUM_THREADS:-8}"
convert "${LIMITS[@]}" -seed 7 -size 6000x4000 plasma:fractal -depth 8 "$WORK/in.ppm"
# libvips' integer convolution mask for the emphasis kernel: width, height, scale (the kernel's sum), offset.
printf '3 3 4 0\n-1 -1 -1\n-1 12 -1\n-1 -1 -1\n' >"$WORK/emphasis.mat"
HAVE_VIPS=0
if command -v vips >/dev/null; then HAVE_VIPS=1; fi

echo "load: $(uptime | sed 's/.*load average: //')  ($RUNS rounds, $OMP_NUM_THREADS threads)"
PYTHONPATH="$ROOT/bench" /usr/bin/python3 - "$BIN" "$WORK" "$RUNS" "$HAVE_VIPS" "${LIMITS[@]}" <<'PY' ||
import sys
from peer_pairs import Row, HEADER, run_rounds, ours_once, print_row, failures
binary, work, runs, have_vips, limits = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] == "1", sys.argv[5:]
src, out, vout = f"{work}/in.ppm", f"{work}/o.ppm", f"{work}/o.v"
def magick(*op):
    return ["convert", *limits, src, *op, out]
mcopy = magick()
vcopy = ["vips", "copy", src, vout]
peers = {
    "convert emphasis": Row("convert emphasis", magick("-morphology", "Convolve", "3x3:-1,-1,-1,-1,12,-1,-1,-1,-1"), mcopy),
    "convert edge": Row("convert edge", magick("-edge", "1"), mcopy),
    "convert mean 9x9": Row("convert mean 9x9", magick("-statistic", "Mean", "9x9"), mcopy),
    "convert minimum 20x20": Row("convert minimum 20x20", magick("-statistic", "Minimum", "20x20"), mcopy),
    "convert maximum 20x20": Row("convert maximum 20x20", magick("-statistic", "Maximum", "20x20"), mcopy),
    "convert median 5x5": Row("convert median 5x5", magick("-statistic", "Median", "5x5"), mcopy),
}
if have_vips:
    for label, op in (("vips conv emphasis", ["conv", src, vout, f"{work}/emphasis.mat", "--precision", "integer"]),
                      ("vips sobel", ["sobel", src, vout]),
                      ("vips rank 20x20 min", ["rank", src, vout, "20", "20", "0"]),
                      ("vips rank 20x20 max", ["rank", src, vout, "20", "20", "399"]),
                      ("vips rank 5x5 median", ["rank", src, vout, "5", "5", "12"])):
        peers[label] = Row(label, ["vips", *op], vcopy)
table = [
    ("BM_Emphasis", "vips conv emphasis", 2), ("BM_Emphasis", "convert emphasis", 1),
    ("BM_EdgeEnhance", "vips sobel", 2), ("BM_EdgeEnhance", "convert edge", 1),
    # The peers' plasma picture is smooth: the smooth scene is the comparable one for noise removal.
    ("BM_Noise5Smooth", "vips rank 5x5 median", 2), ("BM_Noise5Smooth", "convert median 5x5", 1),
    ("BM_Noise5", "vips rank 5x5 median", 2),
    ("BM_Blur9", "convert mean 9x9", 1),
    ("BM_Erode20", "vips rank 20x20 min", 2), ("BM_Erode20", "convert minimum 20x20", 1),
    ("BM_Dilate20", "vips rank 20x20 max", 2), ("BM_Dilate20", "convert maximum 20x20", 1),
]
bounds = ["BM_Emphasis", "BM_Blur9", "BM_Erode20", "BM_Dilate20", "BM_Noise5", "BM_Noise5Smooth",
          "BM_EdgeEnhance", "BM_Stamp", "BM_Stamp30"]
rows = list(peers.values())
try:
    ours = run_rounds(runs, lambda: ours_once(binary, bounds, 3), rows)
except Exception as e:
    print(f"ours: FAILED ({e})")
    sys.exit(1)
print(HEADER)
for name, label, target in table:
    if label in peers:
        print_row(name, ours, peers[label], target)
for name in bounds:
    print_row(name, ours, None, 1)
print("(op: ours over the peer's median net; job: ours plus the peer's copy over the peer, pair by pair;"
      " 'over' names what is above its target: 2 x vips, 1 x ImageMagick, 2 s)")
sys.exit(1 if failures(rows) else 0)
PY
  PEER_FAILURES=$((PEER_FAILURES + 1))
echo "load after the table: $(uptime | sed 's/.*load average: //')"
peer_finish
