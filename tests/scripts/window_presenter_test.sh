#!/usr/bin/env bash
# End-to-end test of the window presenter: zavel --window on a virtual X display, ended by Q; then
# the Hercules map of the example birds in the window with --mono, every lit pixel of the page
# shown (a screenshot against the page's own pixels from a headless run).
# Usage: window_presenter_test.sh PATH-TO-ZAVEL. Exits 77 (skipped) when xvfb-run or xdotool is
# missing.
set -euo pipefail

zavel=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Inside the virtual display: start zavel, wait for its window, give it the focus, type Q and
# report zavel's exit status. SDL picks its video driver itself.
cat > inner.sh <<'INNER'
set -u
zavel=$1
env -u SDL_VIDEODRIVER "$zavel" --window </dev/null >zavel.out 2>zavel.err &
pid=$!
window=""
for _ in $(seq 300); do
    window=$(xdotool search --name '^zavel$' 2>/dev/null | head -1 || true)
    [[ -n $window ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if [[ -z $window ]]; then
    echo "no zavel window appeared"
    kill "$pid" 2>/dev/null
    wait "$pid"
    echo "status=$?"
    exit 0
fi
echo "window=$window"
sleep 0.5
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.3
xdotool key --clearmodifiers q
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "zavel still running after Q"
    kill "$pid"
fi
wait "$pid"
echo "status=$?"
INNER

output=$(timeout 60 xvfb-run -a -s "-screen 0 1024x768x24" bash inner.sh "$zavel" 2>&1 || true)
echo "$output"
[[ -f zavel.err ]] && { echo "---- zavel stderr ----"; cat zavel.err; }
grep -q '^window=' <<<"$output" || { echo "FAIL: the window did not appear"; exit 1; }
grep -q '^status=0$' <<<"$output" || { echo "FAIL: zavel did not end with status 0 on Q"; exit 1; }

# The Hercules page (720 x 348) in the first window (640 x 480): the page's own pixels from a
# headless run of the same keys, then a screenshot of the window showing it.
command -v xwd >/dev/null || { echo "xwd is not installed: the --mono picture is not checked"; echo "PASS"; exit 0; }
command -v python3 >/dev/null || { echo "python3 is missing: the --mono picture is not checked"; echo "PASS"; exit 0; }
cp "$here/../../examples/BIRDS.DAT" BIRDS.DAT
printf 'FBIRDS.DAT<Enter>RM<Snap> Q' > map.keys
"$zavel" --mono --script map.keys --dump reference >/dev/null 2>&1 || { echo "FAIL: the headless map run failed"; exit 1; }
[[ -f reference/001.png ]] || { echo "FAIL: no page snap from the headless run"; exit 1; }

cat > mono.sh <<'INNER'
set -u
zavel=$1
check=$2
reference=$3
env -u SDL_VIDEODRIVER "$zavel" --window --mono </dev/null >mono.out 2>mono.err &
pid=$!
window=""
for _ in $(seq 300); do
    window=$(xdotool search --name '^zavel$' 2>/dev/null | head -1 || true)
    [[ -n $window ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
[[ -n $window ]] || { echo "no zavel window appeared"; kill "$pid" 2>/dev/null; exit 0; }
sleep 0.5
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.3
xdotool type --delay 30 "FBIRDS.DAT"
xdotool key --clearmodifiers Return
sleep 0.5
xdotool type --delay 30 "RM"
# The map may take a while to be drawn on a busy machine: screenshots until it is there (up to 15 s).
for _ in $(seq 30); do
    sleep 0.5
    xwd -silent -id "$window" -out shot.xwd || continue
    python3 "$check" "$reference" shot.xwd >/dev/null 2>&1 && break
done
[[ -f shot.xwd ]] && echo "shot=ok"
xdotool key --clearmodifiers space
sleep 0.3
xdotool type "Q"
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && kill "$pid"
wait "$pid"
echo "status=$?"
INNER

output=$(timeout 90 xvfb-run -a -s "-screen 0 1024x768x24" bash mono.sh "$zavel" "$here/window_pixels_check.py" reference/001.png 2>&1 || true)
echo "$output"
grep -q '^shot=ok$' <<<"$output" || { echo "FAIL: no screenshot of the --mono window"; cat mono.err 2>/dev/null; exit 1; }
python3 "$here/window_pixels_check.py" reference/001.png shot.xwd || { echo "FAIL: pixels of the Hercules page are missing in the window"; exit 1; }
grep -q '^status=0$' <<<"$output" || { echo "FAIL: zavel --window --mono did not end with status 0 on Q"; exit 1; }
echo "PASS"
