#!/usr/bin/env bash
# Times ImageMagick (and libvips when installed) on the operations of colour_geometry_bench, on a
# 6000 x 4000 picture in the same run, with each peer's plain copy beside it so file costs can be
# taken out; then runs our benchmark at the same size on 8 threads (OMP_NUM_THREADS, unless set) and
# prints one table. Two ratios per peer: "op" = ours / (peer - peer copy), the operations alone, which
# means little where the peer's operation hides inside its file costs (libvips streams its flips and
# turns); "job" = (ours + peer copy) / peer, the whole job with the peer's file costs. "over" marks a job
# ratio above its target (2 against libvips, 1 against ImageMagick) or an operation of ours over 2 s.
#
#   bench/colour_geometry_vs_peers.sh [path/to/colour_geometry_bench]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BIN="${1:-$ROOT/build/rel/bench/colour_geometry_bench}"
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
    ("BM_Shrink10", "vips resize 0.9 linear", "convert -resize 90%"),
    ("BM_Enlarge2", "vips resize 2 linear", "convert -resize 200%"),
    ("BM_WarpTrapezoid/0", None, "convert -distort Perspective"),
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
peer_finish
