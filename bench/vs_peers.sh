#!/usr/bin/env bash
# The editor's whole jobs on a 6000 x 4000 picture beside the command-line peers, in paired, alternating
# runs (ours, peer, ours, peer, ...), printed as one table: the median of each side's seconds, the median
# of the pair-by-pair ratios, the target ratio and our peak resident memory against the picture's bytes.
#
#   bench/vs_peers.sh [BUILD_DIR] [RUNS]        (defaults: build/rel, 5)
#   ONLY='BMP|JPEG' bench/vs_peers.sh ...       (only the rows whose label matches the pattern)
#
# Ours is BUILD_DIR/bench/quill_run (open a file as a document, run one operation, save). Peers: cp,
# djpeg/cjpeg, tiffcp, libvips (vips) and ImageMagick (convert); a peer that is not installed is skipped.
# Every command's exit status is checked: a failing one prints FAILED and the script exits non-zero.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build/rel}"
RUNS="${2:-5}"
RUN="$BUILD/bench/quill_run"
[ -x "$RUN" ] || { echo "no $RUN: build the benchmarks first (-DQUILL_BENCH=ON)" >&2; exit 2; }
source "$ROOT/bench/peer_timing.sh"
peer_setup
W="$WORK"

convert "${LIMITS[@]}" -seed 7 -size 6000x4000 plasma:fractal -depth 8 -type TrueColor "$W/in.bmp"
convert "${LIMITS[@]}" "$W/in.bmp" -quality 90 "$W/in.jpg"
convert "${LIMITS[@]}" "$W/in.bmp" -compress none "$W/in.tif"
convert "${LIMITS[@]}" "$W/in.bmp" "$W/in.ppm"
"$RUN" "$W/in.bmp" "$W/in.qlm"
PICTURE_MIB=$(( 6000 * 4000 * 3 / 1048576 ))

# pair LABEL TARGET 'OURS' 'PEER': RUNS alternating runs of each shell command line.
pair() {
  if [ -n "${ONLY:-}" ] && ! [[ "$1" =~ $ONLY ]]; then return 0; fi
  python3 - "$RUNS" "$PICTURE_MIB" "$@" <<'PY' || PEER_FAILURES=$((PEER_FAILURES + 1))
import os, subprocess, sys, time, statistics
runs, picture = int(sys.argv[1]), float(sys.argv[2])
label, target, ours, peer = sys.argv[3:7]
def once(cmd):
    start = time.monotonic()
    p = subprocess.Popen(["sh", "-c", cmd], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = p.stderr.read()
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    seconds = time.monotonic() - start
    if p.returncode != 0:
        print(f"{label:<28} FAILED (exit {p.returncode}): {cmd}: {err.decode(errors='replace')[-200:]}")
        sys.exit(1)
    return seconds, usage.ru_maxrss / 1024.0
once(ours); once(peer)  # warm the page cache
a, b, ratios, peaks = [], [], [], []
for _ in range(runs):
    sa, peak = once(ours); sb, _ = once(peer)
    a.append(sa); b.append(sb); ratios.append(sa / sb if sb > 0 else 0); peaks.append(peak)
r = statistics.median(ratios)
mark = "" if target == "-" or r <= float(target) else "  over"
peak = max(peaks)
print(f"{label:<28} {statistics.median(a):8.3f} {statistics.median(b):8.3f} {r:7.2f} {target:>6} "
      f"{peak:8.0f} {peak / picture:5.1f}{mark}")
PY
}

have() { command -v "$1" >/dev/null; }
echo "job (24 MP)                   ours s   peer s   ratio target peak MiB  x pic"
pair "BMP open+save / cp" 2 "'$RUN' '$W/in.bmp' '$W/o.bmp'" "cp '$W/in.bmp' '$W/c.bmp'"
if have djpeg && have cjpeg; then
  pair "JPEG open / djpeg" 1.2 "'$RUN' '$W/in.jpg'" "djpeg -outfile /dev/null '$W/in.jpg'"
  # cjpeg at its default quality of 75 does less work than the editor at 100, and the editor has no
  # setting of its own for a lower quality: this row is shown without a target.
  pair "JPEG save / cjpeg" - "'$RUN' '$W/in.bmp' '$W/o.jpg'" "cjpeg -quality 75 -outfile '$W/c.jpg' '$W/in.ppm'"
  # The editor writes at quality 100 (its default of 150 is held to the library's top): the same file
  # as cjpeg's at that quality, so this row compares equal work.
  pair "JPEG save / cjpeg q100" 1.2 "'$RUN' '$W/in.bmp' '$W/o.jpg'" \
    "cjpeg -quality 100 -outfile '$W/c.jpg' '$W/in.ppm'"
fi
if have tiffcp; then
  # Unequal work, shown without a target: tiffcp copies the uncompressed strips, while the editor writes
  # true colour TIFF as JPEG strips of 8 rows at quality 100. The next row has tiffcp doing the same.
  pair "TIFF open+save / tiffcp" - "'$RUN' '$W/in.tif' '$W/o.tif'" "tiffcp '$W/in.tif' '$W/c.tif'"
  pair "TIFF open+save / tiffcp jpeg" 1.2 "'$RUN' '$W/in.tif' '$W/o.tif'" \
    "tiffcp -c jpeg:r:100 -r 8 '$W/in.tif' '$W/c.tif'"
fi
pair "GIF save / convert" - "'$RUN' '$W/in.bmp' '$W/o.gif'" "convert ${LIMITS[*]} '$W/in.bmp' '$W/m.gif'"
# The bucket fill from the middle of a uniform picture (both take all of it), with reading and writing.
convert "${LIMITS[@]}" -size 6000x4000 xc:white -type TrueColor "$W/white.bmp"
pair "bucket fill / convert" 1 "'$RUN' '$W/white.bmp' '$W/o.bmp' --fill 3000 2000 10" \
  "convert ${LIMITS[*]} '$W/white.bmp' -fill 'rgb(10,20,30)' -draw 'color 3000,2000 floodfill' '$W/m.bmp'"
pair "qlm open / cp" 2 "'$RUN' '$W/in.qlm'" "cp '$W/in.qlm' '$W/c.qlm'"
if have vips; then
  pair "blur / vips gaussblur" 2 "'$RUN' '$W/in.bmp' '$W/o.bmp' --filter 흐리게 3 0 0" \
    "vips gaussblur '$W/in.bmp' '$W/v.v' 1.5"
  pair "grey / vips colourspace" 2 "'$RUN' '$W/in.bmp' '$W/o.bmp' --grey" \
    "vips colourspace '$W/in.bmp' '$W/v.v' b-w"
  pair "rotate 90 / vips rot" 2 "'$RUN' '$W/in.bmp' '$W/o.bmp' --rotate90" "vips rot '$W/in.bmp' '$W/v.v' d90"
fi
pair "blur / convert" 1 "'$RUN' '$W/in.bmp' '$W/o.bmp' --filter 흐리게 3 0 0" \
  "convert ${LIMITS[*]} '$W/in.bmp' -blur 0x1.5 '$W/m.bmp'"
pair "rotate 90 / convert" 1 "'$RUN' '$W/in.bmp' '$W/o.bmp' --rotate90" \
  "convert ${LIMITS[*]} '$W/in.bmp' -rotate 90 '$W/m.bmp'"
echo "(ours and the peer each include reading and writing their files; 'over' marks a ratio above target)"
# The targets with a bound instead of a peer (the view's paints, the history push), in the same shape.
if [ -z "${ONLY:-}" ]; then
  echo "bound (in memory)               ours ms bound ms   ratio target"
  bash "$ROOT/bench/bound_rows.sh" "$BUILD"
fi
peer_finish
