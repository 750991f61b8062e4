#!/usr/bin/env bash
# Times whole wendak16 runs (process start to exit: reading, engine, five levels, contour files
# and akfiles.lst) with hyperfine, on synthetic six-animal collar tracks of each size, on every
# thread the OpenMP runtime offers and on one (OMP_NUM_THREADS=1); prints a table and the
# exponent of a least-squares fit of time against n.
#
#   bench/wendak16/whole_runs.sh [BUILD_DIR [SIZE...]]
#
# BUILD_DIR defaults to build-bench (cmake --preset bench && cmake --build --preset bench).
# Outputs are removed before every run, so each run creates its files as a first run does.
set -euo pipefail

build=${1:-build-bench}
shift || true
sizes=("$@")
if ((${#sizes[@]} == 0)); then
  sizes=(2500 5000 10000 17342 50000 100000 300000 1000000)
fi
exe=$(realpath "$build/wendak16/wendak16")
tracks=$(realpath "$build/bench/wendak16/wendak16_tracks")
command -v hyperfine >/dev/null || { echo "whole_runs.sh: hyperfine is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

for n in "${sizes[@]}"; do
  "$tracks" 6 "$n" 17342 > "T$n.DAT"
  printf 'T%s.DAT\n5\n0.95 0.9 0.75 0.5 0.2\n' "$n" > "answers$n"
  limit=""
  ((n <= 2500)) || limit="--max-fixes $n"
  for threads in all 1; do
    env=""
    [[ $threads == all ]] || env="OMP_NUM_THREADS=1"
    if ((n <= 20000)); then runs=40; elif ((n <= 300000)); then runs=8; else runs=3; fi
    hyperfine --shell bash --style none --warmup 2 --runs "$runs" \
      --prepare "rm -f T$n.0?? akfiles.lst" --export-json "$n-$threads.json" \
      "$env $exe $limit < answers$n" > /dev/null 2>&1
  done
done

python3 - "${sizes[@]}" <<'EOF'
import json, math, sys

sizes = [int(s) for s in sys.argv[1:]]

def stats(n, threads):
    r = json.load(open(f"{n}-{threads}.json"))["results"][0]
    return r["median"] * 1000, r["stddev"] * 1000 if r["stddev"] is not None else 0.0

def fmt(ms):
    return f"{ms:.1f} ms" if ms < 1000 else f"{ms / 1000:.2f} s"

print("| fixes | all threads (median ± sd) | 1 thread (median ± sd) |")
print("|---|---|---|")
rows = {}
for n in sizes:
    a, b = stats(n, "all"), stats(n, "1")
    rows[n] = (a[0], b[0])
    print(f"| {n} | {fmt(a[0])} ± {fmt(a[1])} | {fmt(b[0])} ± {fmt(b[1])} |")

def exponent(points):
    xs = [math.log(n) for n, _ in points]
    ys = [math.log(t) for _, t in points]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)

large = [n for n in sizes if n >= 10000]
for label, k in (("all threads", 0), ("1 thread", 1)):
    whole = exponent([(n, rows[n][k]) for n in sizes]) if len(sizes) > 1 else float("nan")
    big = exponent([(n, rows[n][k]) for n in large]) if len(large) > 1 else float("nan")
    print(f"fitted exponent, {label}: {whole:.2f} over all sizes, {big:.2f} from 10,000 fixes up")
EOF
