#!/usr/bin/env bash
# The targets measured against a bound rather than a peer, printed as rows of bench/vs_peers.sh's table:
# the view's paints of 40 layers of 4000 x 3000 into 1920 x 1080 against a 60 Hz frame (16.7 ms), and a
# history push of one 12 MP layer against a plain write of its bytes (1.3 x), at 1, 10 and 40 layers; and
# each first paint beside the time of only reading the bytes it samples (its memory floor, no target).
#
#   bench/bound_rows.sh [BUILD_DIR]        (default build/rel; needs compose_bench and history_bench)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build/rel}"
COMPOSE="$BUILD/bench/compose_bench"
HISTORY="$BUILD/bench/history_bench"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
if [ -x "$COMPOSE" ]; then
  "$COMPOSE" --benchmark_filter='BM_View40Layers(/|CurrentLayerChanged/|Unchanged/|ScrollStep|StrokeFrame)' \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_format=json \
    >"$OUT/compose.json" 2>/dev/null || { echo "compose_bench FAILED" >&2; exit 1; }
fi
if [ -x "$HISTORY" ]; then
  "$HISTORY" --benchmark_filter='BM_Push/(1|10|40)/12' --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_format=json \
    >"$OUT/history.json" 2>/dev/null || { echo "history_bench FAILED" >&2; exit 1; }
fi
python3 - "$OUT" <<'PY'
import json, os, sys
out = sys.argv[1]
def medians(name):
    path = os.path.join(out, name)
    if not os.path.exists(path):
        return []
    with open(path) as f:
        data = json.load(f)
    return [b for b in data["benchmarks"] if b.get("aggregate_name") == "median"]
over = 0
def row(label, ours, bound, target):
    global over
    r = ours / bound
    mark = "" if r <= target else "  over"
    over += 1 if mark else 0
    print(f"{label:<28} {ours:8.2f} {bound:8.2f} {r:7.2f} {target:>6}{mark}")
floors = []
kinds = {"BM_View40Layers/": "view first paint", "BM_View40LayersCurrentLayerChanged/": "view current layer",
         "BM_View40LayersUnchanged/": "view unchanged"}
for b in medians("compose.json"):
    name = b["run_name"]
    ms = b["ms_per_frame"]
    if "ScrollStep" in name:
        row("view scroll step ms / frame", ms, 16.667, 1)
    elif "StrokeFrame" in name:
        row("view stroke frame ms / frame", ms, 16.667, 1)
    else:
        for prefix, what in kinds.items():
            if name.startswith(prefix):
                z = int(name[len(prefix):].split("/")[0]) / 16
                zoom = f"1/{round(1 / z)}" if z < 1 else f"{z:g}"
                row(f"{what} {zoom}", ms, 16.667, 1)
                if what == "view first paint" and "floor_ms" in b:
                    floors.append((zoom, ms, b["floor_ms"]))
# Where a first paint stands against only reading the bytes it samples, measured in turn with it: no
# composition can go below that floor on this machine at this load (no target: it shows the room left).
for zoom, ms, floor in floors:
    print(f"{'view paint / floor ' + zoom:<28} {ms:8.2f} {floor:8.2f} {ms / floor:7.2f} {'-':>6}")
for b in medians("history.json"):
    layers = b["run_name"].split("/")[1]
    row(f"history push, {layers} layers", b["push_ms"], b["plain_ms"], 1.3)
print("(in-memory benchmarks, medians of 3: ms beside the bound they must stay under)")
PY
