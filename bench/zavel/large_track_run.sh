#!/usr/bin/env bash
# Times the real zavel on a collar study of N fixes (default 1,000,000): loading the points file and the
# statistics page, headless, with the wall time and the largest resident set (bytes per fix).
# Usage: bench/zavel/large_track_run.sh [N] [ZAVEL]
set -euo pipefail
n=${1:-1000000}
zavel=$(realpath "${2:-build-bench/zavel/shell/zavel}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - "$n" <<'PY'
import math, random, sys
n = int(sys.argv[1])
random.seed(3)
animals = max(1, (n + 1445) // 2890)          # a year of three-hourly fixes per animal
side = 3000 * math.sqrt(animals / 6)           # 30 km across for six animals, in 10 m units
with open("TRACK.DAT", "w") as f:
    i = 0
    for a in range(animals):
        cx, cy = 35000 + side * random.random(), 730000 + side * random.random()
        spread = 200 + 300 * random.random()
        last = n if a + 1 == animals else min(n, i + n // animals)
        px, py = cx, cy
        while i < last:
            px += 0.1 * (cx - px) + 0.45 * spread * random.gauss(0, 1)
            py += 0.1 * (cy - py) + 0.45 * spread * random.gauss(0, 1)
            f.write("B%02d FIX   %02d  %02d   89   001                    %6d %7d\r\n"
                    % (a % 100, i % 28 + 1, i // 28 % 12 + 1, round(px), round(py)))
            i += 1
PY
printf 'FTRACK.DAT<Enter><Idle 1>RS<Idle 1><Snap>xQ' > keys
mkdir snaps
/usr/bin/time -f "%e %M" -o timing "$zavel" --max-fixes $((n + 1)) --script keys --dump snaps
read -r seconds kilobytes < timing
grep -q "Number of points" snaps/001.txt || { echo "no statistics page" >&2; exit 1; }
echo "fixes $n: wall ${seconds} s, largest resident set $((kilobytes / 1024)) MiB, $((kilobytes * 1024 / n)) bytes per fix"
