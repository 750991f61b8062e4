#!/usr/bin/env bash
# End-to-end test of the sixel images of the terminal presenter: zavel in a real xterm that speaks
# sixel (-ti vt340) on a virtual X display. zavel asks the terminal and finds sixel; the MCP map of
# the example must show in the screenshot pixel for pixel as the headless snap of the same map has
# it, and closing the map must give back the text screen exactly as it was.
# Usage: terminal_sixel_test.sh PATH-TO-ZAVEL PATH-TO-PICTURE-TOOL. Exits 77 (skipped) when Xvfb,
# xterm, xdotool, xwd or the DejaVu Sans Mono font is missing.
set -euo pipefail

zavel=$(realpath "$1")
picture_tool=$(realpath "$2")
examples=$(realpath "$(dirname "$0")/../../examples")
for tool in xvfb-run xterm xdotool xwd fc-list; do
    command -v $tool >/dev/null || { echo "$tool is not installed"; exit 77; }
done
fc-list | grep -q 'DejaVu Sans Mono' || { echo "the DejaVu Sans Mono font is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$examples/BIRDS.DAT" .

# The map as the headless presenter snaps it: the page as shown, at its own 640 x 480.
printf 'FBIRDS.DAT<Enter>RM<Snap><Enter>Q' >map.keys
mkdir snaps
"$zavel" --script map.keys --dump snaps
[[ -f snaps/001.png ]] || { echo "FAIL: no headless snap of the map"; exit 1; }

cat >inner.sh <<'INNER'
set -u
zavel=$1
picture_tool=$2
work=$3
fail() { echo "FAIL: $*"; exit 1; }
shot() { xwd -root -silent >"$work/$1.xwd"; }

# Waits up to 10 s until the command succeeds.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 50); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.2
    done
    fail "timed out waiting for $what"
}
# The screen has something on it, and stays unchanged for 0.4 s.
settled() {
    shot settle1
    "$picture_tool" same "$work/settle1.xwd" "$work/blank.xwd" && return 1
    sleep 0.4
    shot settle2
    "$picture_tool" same "$work/settle1.xwd" "$work/settle2.xwd"
}
page_shown() { shot map; "$picture_tool" find "$work/snaps/001.png" "$work/map.xwd"; }
text_back() { shot after; "$picture_tool" same "$work/before.xwd" "$work/after.xwd"; }

shot blank
# 120 x 45 cells of a small font: room for the 640 x 480 page at its own size. A font that has the
# shade characters itself: xterm's own drawing of them depends on how the text was sent.
xterm -ti vt340 -fa 'DejaVu Sans Mono' -fs 8 -geometry 120x45 -bg black -fg white +sb -xrm 'XTerm*cursorBlink: false' \
    -e sh -c 'cd "$1" && "$2"; echo $? >"$1/status"' sh "$work" "$zavel" &
xterm_pid=$!
window=""
for _ in $(seq 100); do
    window=$(xdotool search --class xterm 2>/dev/null | head -1 || true)
    [[ -n $window ]] && break
    sleep 0.1
done
[[ -n $window ]] || fail "no xterm window appeared"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
# The main screen shows once zavel has asked the terminal: keys typed now reach the menu.
wait_for "the main screen" settled
xdotool type --delay 20 'fBIRDS.DAT'
xdotool key Return
# Range highlighted on the main menu, as it is when the map closes.
xdotool key Left Left
wait_for "the main menu with the file loaded" settled
cp "$work/settle2.xwd" "$work/before.xwd"
xdotool key Return
xdotool type m
wait_for "the map pixel for pixel" page_shown
"$picture_tool" find "$work/snaps/001.png" "$work/map.xwd"
xdotool key Return
wait_for "the text screen as it was before the map" text_back
xdotool type q
for _ in $(seq 50); do
    [[ -f $work/status ]] && break
    sleep 0.1
done
kill "$xterm_pid" 2>/dev/null
[[ -f $work/status ]] || fail "zavel did not end on Q"
[[ $(cat "$work/status") == 0 ]] || fail "zavel ended with status $(cat "$work/status")"
echo "inner PASS"
INNER

status=0
output=$(timeout 90 xvfb-run -a -s "-screen 0 1280x1024x24 -br" bash inner.sh "$zavel" "$picture_tool" "$work" 2>&1) ||
    status=$?
echo "$output"
if ! grep -q '^inner PASS$' <<<"$output"; then
    # What the screen showed last, for the log.
    for shot in map after settle2; do
        [[ -f $shot.xwd ]] && "$picture_tool" png "$shot.xwd" "${TMPDIR:-/tmp}/terminal_sixel_test_$shot.png" &&
            echo "last screenshot: ${TMPDIR:-/tmp}/terminal_sixel_test_$shot.png"
    done
    echo "FAIL (status $status)"
    exit 1
fi
echo "PASS"
