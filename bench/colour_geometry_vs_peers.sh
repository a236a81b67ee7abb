#!/usr/bin/env bash
# Times ImageMagick (and libvips when installed) on the operations of colour_geometry_bench on a
# 6000 x 4000 picture, and prints two tables.
#
#   bench/colour_geometry_vs_peers.sh [path/to/colour_geometry_bench] [RUNS]     (default RUNS: 5)
#
# The first table is made in paired, alternating rounds (bench/peer_pairs.py): each of RUNS rounds runs
# ours once, then every peer operation followed at once by that peer's plain file copy.
# - ours: the benchmark on 8 threads (OMP_NUM_THREADS, unless set), the median over the rounds of the
#   median of 3 repetitions in each run. The layer and its work image are made and written before the
#   timing, as on a document already open; a block of a new shape (a turn's or a resize's target) is new
#   in every repetition, as the program makes one for every such command.
# - net: the peer's seconds less those of its copy in the same pair, the median of the pairs; a net under
#   its noise (a tenth of the copy, or the spread of the nets when larger) is printed with a note instead
#   of an op ratio: such a peer's operation hides inside its file costs (libvips streams its flips, turns
#   and point operations).
# - op = ours / net, the operations alone; job = pair by pair, (ours + the peer's copy) / the peer's whole
#   command. "over" names what is above its target (2 against libvips, 1 against ImageMagick) or an
#   operation of ours over 2 s.
# The second table times the editor's whole jobs (quill_run beside the benchmark: open a BMP as a document,
# run the command with its history, save) against the peers' jobs on the same file, in RUNS alternating
# rounds (ours, vips, convert, ...; JOB_RUNS overrides), the ratio taken round by round, with each side's
# peak resident memory. Every command's exit status is checked: a failing one prints FAILED and the script
# exits non-zero.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BIN="${1:-$ROOT/build/rel/bench/colour_geometry_bench}"
RUNS="${2:-5}"
RUN="$(dirname "$BIN")/quill_run"
[ -x "$BIN" ] || { echo "no $BIN: build the benchmarks first (-DQUILL_BENCH=ON)" >&2; exit 2; }
source "$ROOT/bench/peer_timing.sh"
peer_setup
export OMP_NUM_THREADS="${OMP_NUM_THREADS:-8}"
convert "${LIMITS[@]}" -seed 7 -size 6000x4000 plasma:fractal -depth 8 "$WORK/in.ppm"
IN="$WORK/in.ppm"
HAVE_VIPS=0
if command -v vips >/dev/null; then HAVE_VIPS=1; fi
echo "load: $(uptime | sed 's/.*load average: //')  ($RUNS rounds, $OMP_NUM_THREADS threads)"
PYTHONPATH="$ROOT/bench" /usr/bin/python3 - "$BIN" "$WORK" "$RUNS" "$HAVE_VIPS" "${LIMITS[@]}" <<'PY' ||
import sys
from peer_pairs import Row, HEADER, run_rounds, ours_once, ours_median, print_row, failures
binary, work, runs, have_vips, limits = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] == "1", sys.argv[5:]
src, out, vout = f"{work}/in.ppm", f"{work}/o.ppm", f"{work}/o.v"
mcopy = ["convert", *limits, src, out]
vcopy = ["vips", "copy", src, vout]
peers = {}
for label, op in (
    ("convert brightness-contrast", ["-brightness-contrast", "4x20"]),
    ("convert -auto-level", ["-auto-level"]),
    ("convert -colorspace Gray", ["-colorspace", "Gray"]),
    ("convert -negate", ["-negate"]),
    ("convert -colors 256", ["+dither", "-colors", "256"]),
    ("convert -resize 90%", ["-resize", "90%"]),
    ("convert -resize 200%", ["-resize", "200%"]),
    ("convert -rotate 90", ["-rotate", "90"]),
    ("convert -rotate 17", ["-rotate", "17"]),
    ("convert -flop", ["-flop"]),
    ("convert -flip", ["-flip"]),
    ("convert -distort Perspective",
     ["-distort", "Perspective", "0,0 1200,0 5999,0 4799,0 5999,3999 5999,3999 0,3999 0,3999"]),
):
    peers[label] = Row(label, ["convert", *limits, src, *op, out], mcopy)
if have_vips:
    for label, op in (
        # "--" ends the options, so the negative offset is read as a number.
        ("vips linear", ["linear", "--", src, vout, "1.2", "-15.6"]),
        ("vips hist_find", ["hist_find", src, vout]),
        ("vips colourspace b-w", ["colourspace", src, vout, "b-w"]),
        ("vips invert", ["invert", src, vout]),
        ("vips resize 0.9 linear", ["resize", src, vout, "0.9", "--kernel", "linear"]),
        ("vips resize 2 linear", ["resize", src, vout, "2", "--kernel", "linear"]),
        ("vips rot d90", ["rot", src, vout, "d90"]),
        ("vips rotate 17", ["rotate", src, vout, "17"]),
        ("vips flip horizontal", ["flip", src, vout, "horizontal"]),
        ("vips flip vertical", ["flip", src, vout, "vertical"]),
    ):
        peers[label] = Row(label, ["vips", *op], vcopy)
table = [
    ("BM_BrightnessContrast", "vips linear", "convert brightness-contrast"),
    ("BM_AutoStretch", None, "convert -auto-level"),
    ("BM_Histograms", "vips hist_find", None),
    ("BM_Grey", "vips colourspace b-w", "convert -colorspace Gray"),
    ("BM_Negative", "vips invert", "convert -negate"),
    ("BM_QuantizePalette+BM_MapTo8Bit", None, "convert -colors 256"),
    ("BM_Rotate90", "vips rot d90", "convert -rotate 90"),
    ("BM_Rotate17", "vips rotate 17", "convert -rotate 17"),
    ("BM_Mirror", "vips flip horizontal", "convert -flop"),
    ("BM_Flip", "vips flip vertical", "convert -flip"),
    ("BM_MirrorInPlace", "vips flip horizontal", "convert -flop"),
    ("BM_FlipInPlace", "vips flip vertical", "convert -flip"),
    ("BM_ShadowR17", None, None),
    ("BM_MeanBrightness", None, None),
    ("BM_GridBrightnessSums", None, None),
    ("BM_SplitLayerRgb", None, None),
    ("BM_Shrink10", "vips resize 0.9 linear", "convert -resize 90%"),
    ("BM_Enlarge2", "vips resize 2 linear", "convert -resize 200%"),
    ("BM_WarpTrapezoid/0", None, "convert -distort Perspective"),
    # The smoothed warp (each cell's coverage of the pixels under it), nearer to ImageMagick's area
    # resampling than the plain one.
    ("BM_WarpTrapezoid/1", None, "convert -distort Perspective"),
]
# The passes that read the layer's colours once and write the work image's once, beside a plain copy of
# the same bytes over the cores (their memory floor).
floor = ["BM_Grey", "BM_Negative", "BM_BrightnessContrast", "BM_Mirror", "BM_Flip", "BM_MirrorInPlace",
         "BM_FlipInPlace"]
names = [n for n, _, _ in table if "+" not in n] + ["BM_QuantizePalette", "BM_MapTo8Bit", "BM_PlainCopyCores"]
def ours_fn():
    o = ours_once(binary, names, 3)
    if "BM_QuantizePalette" in o and "BM_MapTo8Bit" in o:
        o["BM_QuantizePalette+BM_MapTo8Bit"] = o["BM_QuantizePalette"] + o["BM_MapTo8Bit"]
    return o
rows = list(peers.values())
try:
    ours = run_rounds(runs, ours_fn, rows)
except Exception as e:
    print(f"ours: FAILED ({e})")
    sys.exit(1)
print(HEADER)
for name, v, m in table:
    shown = False
    for label, target in ((v, 2), (m, 1)):
        if label and label in peers:
            print_row(name, ours, peers[label], target)
            shown = True
    if not shown:
        print_row(name, ours, None, 1)
print("(op: ours over the peer's median net; job: ours plus the peer's copy over the peer, pair by pair;"
      " 'over' names what is above its target: 2 x vips, 1 x ImageMagick, 2 s)")
copy = ours_median(ours, "BM_PlainCopyCores")
if copy:
    print(f"memory floor: a plain copy of the layer's {6000 * 4000 * 3 / 1e6:.0f} MB over the cores "
          f"{copy * 1e3:.1f} ms; each pass over it: " +
          ", ".join(f"{n[3:]} {ours_median(ours, n) / copy:.2f}" for n in floor if ours_median(ours, n)))
sys.exit(1 if failures(rows) else 0)
PY
  PEER_FAILURES=$((PEER_FAILURES + 1))
echo "load after the table: $(uptime | sed 's/.*load average: //')"

[ -x "$RUN" ] || { echo "no $RUN: the whole jobs are not timed" >&2; peer_finish; exit 0; }
echo
convert "${LIMITS[@]}" "$IN" -type TrueColor "$WORK/in.bmp"
/usr/bin/python3 - "$RUN" "$WORK" "${JOB_RUNS:-$RUNS}" "${LIMITS[@]}" <<'PY' ||
import os, shutil, statistics, subprocess, sys, time
run, work, runs, limits = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
src, out = f"{work}/in.bmp", f"{work}/o.bmp"
have_vips = shutil.which("vips") is not None
failed = False
def once(cmd):
    start = time.monotonic()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = p.stderr.read()
    _, status, usage = os.wait4(p.pid, 0)
    seconds = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{' '.join(cmd)}: {err.decode(errors='replace')[-200:]}")
    return seconds, usage.ru_maxrss / 1024.0
jobs = [
    ("flip", ["--flip"], ["flip", src, f"{work}/v.v", "vertical"], ["-flip"]),
    ("mirror", ["--mirror"], ["flip", src, f"{work}/v.v", "horizontal"], ["-flop"]),
    ("rotate 90", ["--rotate90"], ["rot", src, f"{work}/v.v", "d90"], ["-rotate", "90"]),
    ("grey", ["--grey"], ["colourspace", src, f"{work}/v.v", "b-w"], ["-colorspace", "Gray"]),
    ("rotate 17", ["--rotate", "17"], ["rotate", src, f"{work}/v.v", "17"], ["-rotate", "17"]),
    ("resize 200 %", ["--resize", "200"], ["resize", src, f"{work}/v.v", "2", "--kernel", "linear"],
     ["-resize", "200%"]),
]
picture = 6000 * 4000 * 3 / 1048576.0
print(f"{'whole job (24 MP BMP)':<22} {'ours s':>7} {'peak MiB':>8} {'x pic':>5} | {'vips s':>7} {'ratio':>6} "
      f"{'MiB':>6} | {'magick s':>8} {'ratio':>6} {'MiB':>6}")
for label, ours, vips, magick in jobs:
    mine = [run, src, out] + ours
    peers = []
    if have_vips:
        peers.append((["vips"] + vips, 2.0))
    peers.append((["convert"] + limits + [src] + magick + [f"{work}/m.bmp"], 1.0))
    try:
        once(mine)  # warm the page cache
        a, peak, cells, over = [], 0.0, {}, False
        for cmd, _ in peers:
            once(cmd)
        b = {i: [] for i in range(len(peers))}
        pb = {i: 0.0 for i in range(len(peers))}
        for _ in range(runs):
            s, m = once(mine)
            a.append(s)
            peak = max(peak, m)
            for i, (cmd, _) in enumerate(peers):
                s, m = once(cmd)
                b[i].append(s)
                pb[i] = max(pb[i], m)
    except RuntimeError as e:
        print(f"{label:<22} FAILED: {e}")
        failed = True
        continue
    ours_s = statistics.median(a)
    row = f"{label:<22} {ours_s:7.3f} {peak:8.0f} {peak / picture:5.1f} |"
    if not have_vips:
        row += f"{'-':>7} {'-':>6} {'-':>6} |"
    for i, (_, target) in enumerate(peers):
        t = statistics.median(b[i])
        ratio = statistics.median([x / y for x, y in zip(a, b[i])])
        over = over or ratio > target
        row += f" {t:7.3f} {ratio:6.2f} {pb[i]:6.0f} |"
    print(row.rstrip("|") + ("  over" if over or ours_s > 2.0 else ""))
sys.exit(1 if failed else 0)
PY
  PEER_FAILURES=$((PEER_FAILURES + 1))
peer_finish
