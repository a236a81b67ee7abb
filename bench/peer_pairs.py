"""Paired, alternating timing of our engine benchmarks beside the command-line peers, shared by
filters_a_vs_peers.sh and colour_geometry_vs_peers.sh (imported by their inline Python, not run).

A round runs our benchmark program once, then each peer's operation followed at once by the peer's plain
file copy. A peer's net seconds are taken pair by pair (operation less the copy just after it) and their
median over the rounds is shown, so both halves of a pair see the same machine; a net smaller than its
pair's noise (a tenth of the copy, or the spread of the nets when that is larger) is printed with a note
and no op ratio, and its job ratio is not marked over while ours is below that noise too. Ours is the
median over the rounds of each round's in-process median. A peer command that takes over LONG_SECONDS
(ImageMagick's 20 x 20 rank filters take near a minute) is paired in at most LONG_PAIRS rounds: its
ratio is far from any target, and the table shows each row's count.
"""
import json
import os
import statistics
import subprocess
import sys
import time


LONG_SECONDS = 10.0
LONG_PAIRS = 3


class Failed(Exception):
    pass


def once(argv):
    """Runs argv with its output discarded; (seconds, peak MiB), or Failed with the end of its errors."""
    start = time.monotonic()
    p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = p.stderr.read()
    _, status, usage = os.wait4(p.pid, 0)
    seconds = time.monotonic() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        tail = err.decode(errors="replace")[-300:].replace("\n", " ")
        raise Failed(f"exit {code}: {tail}")
    return seconds, usage.ru_maxrss / 1024.0


def ours_once(binary, names, repetitions):
    """One run of a Google Benchmark program restricted to `names`: name -> median seconds of its
    repetitions (one process, so the layer and its work image are made once and stay warm)."""
    pattern = "^(" + "|".join(n.split("/")[0] for n in names) + ")(/|$)"
    cmd = [binary, f"--benchmark_filter={pattern}", f"--benchmark_repetitions={repetitions}",
           "--benchmark_report_aggregates_only=true", "--benchmark_format=json"]
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode != 0:
        raise Failed(f"{binary}: exit {p.returncode}: {p.stderr.decode(errors='replace')[-300:]}")
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    out = {}
    for b in json.loads(p.stdout)["benchmarks"]:
        if b.get("run_type") != "aggregate" or b.get("aggregate_name") != "median":
            continue
        name = b["run_name"].split("/iterations")[0].split("/repeats")[0]
        out[name] = b["real_time"] * scale[b.get("time_unit", "ns")]
    return out


class Row:
    """One peer operation and its copy over the rounds."""

    def __init__(self, label, op, copy):
        self.label, self.op, self.copy = label, op, copy
        self.ops, self.copies, self.failed = [], [], None

    def net(self):
        return statistics.median(o - c for o, c in zip(self.ops, self.copies))

    def noise(self):
        nets = [o - c for o, c in zip(self.ops, self.copies)]
        m = statistics.median(nets)
        return max(0.1 * statistics.median(self.copies), statistics.median(abs(n - m) for n in nets))


def run_rounds(rounds, ours_fn, rows):
    """Warms every copy command once (the input into the page cache) and our program, then `rounds`
    rounds of (ours, then each row's operation and copy). Returns the list of our per-round figures
    (name -> seconds); a failing command fails its row."""
    ours = []
    for copy in {tuple(row.copy) for row in rows}:
        try:
            once(list(copy))
        except Failed as e:
            for row in rows:
                if tuple(row.copy) == copy:
                    row.failed = str(e)
    for _ in range(rounds):
        ours.append(ours_fn())
        for row in rows:
            if row.failed:
                continue
            if row.ops and max(row.ops) > LONG_SECONDS and len(row.ops) >= LONG_PAIRS:
                continue
            try:
                o, _ = once(row.op)
                c, _ = once(row.copy)
            except Failed as e:
                row.failed = str(e)
                continue
            row.ops.append(o)
            row.copies.append(c)
    return ours


def ours_median(ours, name):
    values = [r[name] for r in ours if name in r]
    return statistics.median(values) if values else None


HEADER = (f"{'ours':<34} {'peer':<28} {'ours ms':>8} {'peer ms':>8} {'copy ms':>8} {'net ms':>7} "
          f"{'noise':>6} {'n':>2} {'op':>6} {'job':>5} {'target':>6}")


def print_row(name, ours, row, target, bound=2.0):
    """Prints ours against one peer row: the op ratio (ours over the median net), the job ratio (pair by
    pair, ours plus the peer's copy over the peer's operation) and what is over its target."""
    mine = ours_median(ours, name)
    if mine is None:
        print(f"{name:<34} {row.label if row else '-':<28} no figure of ours")
        return False
    if row is None:
        over = mine > bound
        print(f"{name:<34} {f'{bound:g} s bound':<28} {mine * 1e3:8.0f} {bound * 1e3:8.0f}{'':>36} "
              f"{mine / bound:5.2f} {1:6g}" + (f"  over: {bound:g} s" if over else ""))
        return over
    if row.failed or not row.ops:
        print(f"{name:<34} {row.label:<28} {mine * 1e3:8.0f}  peer FAILED ({row.failed})")
        return True
    net, noise = row.net(), row.noise()
    job = statistics.median((o[name] + c) / t for o, t, c in zip(ours, row.ops, row.copies) if name in o)
    marks = []
    if mine > bound:
        marks.append(f"{bound:g} s")
    if net < noise:
        op_cell = f"{'-':>6}"
        note = "  (net within the copy's noise)"
    else:
        op = mine / net
        op_cell = f"{op:6.2f}"
        note = ""
        if op > target:
            marks.append("op")
    if job > target:
        if net < noise and mine < noise:
            # Against a peer whose operation costs less than the noise, ours below it too cannot be told
            # apart from it: the job ratio is then 1 give or take that noise.
            note = "  (net and ours within the copy's noise)"
        else:
            marks.append("job")
    print(f"{name:<34} {row.label:<28} {mine * 1e3:8.0f} {statistics.median(row.ops) * 1e3:8.0f} "
          f"{statistics.median(row.copies) * 1e3:8.0f} {net * 1e3:7.0f} {noise * 1e3:6.0f} {len(row.ops):2d} {op_cell} "
          f"{job:5.2f} {target:6g}" + note + ("  over: " + ", ".join(marks) if marks else ""))
    return bool(marks)


def failures(rows):
    bad = [r for r in rows if r.failed]
    for r in bad:
        print(f"{r.label}: FAILED ({r.failed})", file=sys.stderr)
    return len(bad)
