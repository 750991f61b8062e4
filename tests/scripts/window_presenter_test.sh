#!/usr/bin/env bash
# End-to-end test of the window presenter: zavel --window on a virtual X display, ended by Q.
# Usage: window_presenter_test.sh PATH-TO-ZAVEL. Exits 77 (skipped) when xvfb-run or xdotool is
# missing.
set -euo pipefail

zavel=$(realpath "$1")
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
for _ in $(seq 100); do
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
echo "PASS"
