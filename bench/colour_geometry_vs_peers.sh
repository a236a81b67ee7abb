#!/usr/bin/env bash
# Times ImageMagick (and libvips when installed) on the operations of colour_geometry_bench, on a
# 6000 x 4000 picture in the same run, with each peer's plain copy beside it so file costs can be
# taken out; then runs our benchmark at the same size on 8 threads (OMP_NUM_THREADS, unless set) and
# prints one table. Two ratios per peer: "op" = ours / (peer - peer copy), the operations alone, which
# means little where the peer's operation hides inside its file costs (libvips streams its flips and
# turns); "job" = (ours + peer copy) / peer, the whole job with the peer's file costs. "over" marks a job
# ratio above its target (2 against libvips, 1 against ImageMagick) or an operation of ours over 2 s.
# A second table times the editor's whole jobs (quill_run beside the benchmark: open a BMP as a document,
# run the command with its history, save) against the peers' jobs on the same file, in alternating runs
# (medians of JOB_RUNS, default 3), with each side's peak resident memory.
#
#   bench/colour_geometry_vs_peers.sh [path/to/colour_geometry_bench]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BIN="${1:-$ROOT/build/rel/bench/colour_geometry_bench}"
RUN="$(dirname "$BIN")/quill_run"
source "$ROOT/bench/peer_timing.sh"
peer_setup
TIMES="$WORK/times.txt"
# Each row "label seconds" (or FAILED) also goes to $TIMES for the table.
timed() { peer_time "$@" | tee -a "$TIMES"; }
convert "${LIMITS[@]}" -seed 7 -size 6000x4000 plasma:fractal -depth 8 "$WORK/in.ppm"
IN="$WORK/in.ppm"
OUT="$WORK/o.ppm"
timed "convert copy" convert "${LIMITS[@]}" "$IN" "$OUT"
timed "convert brightness-contrast" convert "${LIMITS[@]}" "$IN" -brightness-contrast 4x20 "$OUT"
timed "convert -auto-level" convert "${LIMITS[@]}" "$IN" -auto-level "$OUT"
timed "convert -colorspace Gray" convert "${LIMITS[@]}" "$IN" -colorspace Gray "$OUT"
timed "convert -negate" convert "${LIMITS[@]}" "$IN" -negate "$OUT"
timed "convert -colors 256" convert "${LIMITS[@]}" "$IN" +dither -colors 256 "$OUT"
timed "convert -resize 90%" convert "${LIMITS[@]}" "$IN" -resize 90% "$OUT"
timed "convert -resize 200%" convert "${LIMITS[@]}" "$IN" -resize 200% "$OUT"
timed "convert -rotate 90" convert "${LIMITS[@]}" "$IN" -rotate 90 "$OUT"
timed "convert -rotate 17" convert "${LIMITS[@]}" "$IN" -rotate 17 "$OUT"
timed "convert -flop" convert "${LIMITS[@]}" "$IN" -flop "$OUT"
timed "convert -flip" convert "${LIMITS[@]}" "$IN" -flip "$OUT"
timed "convert -distort Perspective" convert "${LIMITS[@]}" "$IN" -distort Perspective \
  '0,0 1200,0 5999,0 4799,0 5999,3999 5999,3999 0,3999 0,3999' "$OUT"
if command -v vips >/dev/null; then
  V="$WORK/o.v"
  timed "vips copy" vips copy "$IN" "$V"
  # "--" ends the options, so the negative offset is read as a number.
  timed "vips linear" vips linear -- "$IN" "$V" 1.2 -15.6
  timed "vips hist_find" vips hist_find "$IN" "$V"
  timed "vips colourspace b-w" vips colourspace "$IN" "$V" b-w
  timed "vips invert" vips invert "$IN" "$V"
  timed "vips resize 0.9 linear" vips resize "$IN" "$V" 0.9 --kernel linear
  timed "vips resize 2 linear" vips resize "$IN" "$V" 2 --kernel linear
  timed "vips rot d90" vips rot "$IN" "$V" d90
  timed "vips rotate 17" vips rotate "$IN" "$V" 17
  timed "vips flip horizontal" vips flip "$IN" "$V" horizontal
  timed "vips flip vertical" vips flip "$IN" "$V" vertical
fi
echo
OMP_NUM_THREADS="${OMP_NUM_THREADS:-8}" "$BIN" --benchmark_format=csv 2>/dev/null >"$WORK/ours.csv"
/usr/bin/python3 - "$TIMES" "$WORK/ours.csv" <<'PY'
import csv, sys
peer = {}
for line in open(sys.argv[1]):
    label, _, rest = line.rstrip("\n").rpartition(" ")
    label = label.strip()
    try:
        peer[label] = float(rest)
    except ValueError:
        pass  # a FAILED row times nothing
ours = {}
rows = [r for r in csv.reader(l for l in open(sys.argv[2]) if not l.startswith("#"))]
head = rows[0]
for r in rows[1:]:
    d = dict(zip(head, r))
    name = d["name"].split("/iterations")[0]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[d.get("time_unit", "ns")]
    ours[name] = float(d["real_time"]) * scale
ours["BM_QuantizePalette+BM_MapTo8Bit"] = ours.get("BM_QuantizePalette", 0) + ours.get("BM_MapTo8Bit", 0)
pairs = [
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
print(f"{'operation (24 MP)':<34} {'ours s':>7} | {'vips s':>7} {'op':>6} {'job':>5} | {'magick s':>8} {'op':>6} {'job':>5}")
for name, v, m in pairs:
    if name not in ours:
        continue
    o = ours[name]
    cells, over = [], o > 2.0
    for label, copy, target in ((v, "vips copy", 2.0), (m, "convert copy", 1.0)):
        if not label or label not in peer or copy not in peer:
            cells.append(f"{'-':>8} {'-':>6} {'-':>5}")
            continue
        t, c = peer[label], peer[copy]
        op = o / max(t - c, 1e-3)
        job = (o + c) / t
        over = over or job > target
        cells.append(f"{t:8.3f} {op:6.2f} {job:5.2f}")
    print(f"{name:<34} {o:7.3f} |{cells[0]} |{cells[1]}{'  over' if over else ''}")
PY

[ -x "$RUN" ] || { echo "no $RUN: the whole jobs are not timed" >&2; peer_finish; exit 0; }
echo
convert "${LIMITS[@]}" "$IN" -type TrueColor "$WORK/in.bmp"
OMP_NUM_THREADS="${OMP_NUM_THREADS:-8}" /usr/bin/python3 - "$RUN" "$WORK" "${JOB_RUNS:-3}" "${LIMITS[@]}" <<'PY' ||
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
