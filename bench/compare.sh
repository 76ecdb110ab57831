#!/bin/sh
# Runs every benchmark program in the build's bench/ folder with short runs and prints,
# for each figure, its ratios against its anchors measured in the same run.
#
#   bench/compare.sh [BUILD_DIR] [FILTER]
#
# BUILD_DIR defaults to build/bench (which scripts/bench builds); FILTER (a regular expression) is passed to each
# program as --benchmark_filter. BENCH_MIN_TIME (seconds, 0.2) is each run's length;
# BENCH_REPETITIONS=N (1) runs every benchmark N times and compares the medians, which a
# virtual machine whose speed wanders from second to second needs for steady ratios.
#
# Naming convention (how a benchmark names its anchor): a benchmark's label holds one word
# "vs=NAME" per anchor, NAME being the full name of another benchmark of the same program.
# Anchors are by habit named "Anchor/..." and carry no "vs=" words of their own. Example:
#   Render/4B_bilinear/1920x1080/avx2   label "vs=Anchor/RemapLinear/1920x1080 vs=Anchor/Memset/1920x1080"
# The ratio printed is anchor time / this time on CPU time (above 1: faster than the
# anchor). Absolute times drift on shared machines; ratios from one run hold.
# A benchmark that also times its anchor's work interleaved with its own (counter anchor_ms,
# the anchor's mean time in milliseconds) gets that ratio too, marked "interleaved": it holds
# where the machine's speed wanders between one benchmark and the next.
# Benchmarks registered with UseRealTime() (names ending "/real_time": work spread over
# threads, whose time the calling thread's CPU time misses) are compared on wall time.
set -eu

build=${1:-build/bench}
filter=${2:-}
min_time=${BENCH_MIN_TIME:-0.2}
repetitions=${BENCH_REPETITIONS:-1}
dir="$build/bench"
[ -d "$dir" ] || { echo "compare.sh: no $dir (scripts/bench builds the benchmarks in build/bench)" >&2; exit 2; }

status=0
for prog in "$dir"/*; do
    [ -f "$prog" ] && [ -x "$prog" ] || continue
    out=$(mktemp)
    set -- --benchmark_min_time="$min_time" --benchmark_format=json
    [ "$repetitions" -gt 1 ] &&
        set -- "$@" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true
    [ -n "$filter" ] && set -- "$@" --benchmark_filter="$filter"
    if ! "$prog" "$@" >"$out" 2>/dev/null; then
        echo "== $(basename "$prog"): failed" >&2
        status=1
    fi
    python3 - "$out" "$(basename "$prog")" "$filter" <<'PY'
import json, sys
path, name = sys.argv[1], sys.argv[2]
text = open(path).read()
if not text.strip() and len(sys.argv) > 3 and sys.argv[3]:
    sys.exit(0)  # nothing in this program matches the filter
try:
    data = json.loads(text)
except Exception as e:
    print(f"== {name}: no results ({e})")
    sys.exit(0)
rows = [b for b in data.get("benchmarks", []) if b.get("run_type", "iteration") == "iteration"]
if not rows:  # repeated runs: their medians, under the benchmarks' own names
    rows = [dict(b, name=b.get("run_name", b["name"])) for b in data.get("benchmarks", [])
            if b.get("aggregate_name") == "median"]
unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
times = {b["name"]: b["real_time" if b["name"].endswith("/real_time") else "cpu_time"]
         * unit.get(b.get("time_unit", "ns"), 1e-6) for b in rows}
print(f"== {name}")
print(f"{'benchmark':48} {'ms':>10}  ratios (anchor / this)")
for b in rows:
    words = b.get("label", "").split()
    anchors = [w[3:] for w in words if w.startswith("vs=")]
    note = " ".join(w for w in words if not w.startswith("vs="))
    t = times[b["name"]]
    parts = []
    for a in anchors:
        if a in times and t > 0:
            parts.append(f"{times[a] / t:6.2f}x {a}")
        else:
            parts.append(f"   n/a {a}")
    if "anchor_ms" in b and anchors and t > 0:
        parts.append(f"{b['anchor_ms'] / t:6.2f}x {anchors[0]} interleaved")
    print(f"{b['name']:48} {t:10.3f}  {'; '.join(parts)} {note}".rstrip())
PY
    rm -f "$out"
done
exit $status
