#!/usr/bin/env bash
# End-to-end test of the terminal presenter: zavel in an 80 x 25 tmux pane, driven by keys. tmux
# shows no images: the graphics pages come in half blocks.
# Usage: terminal_presenter_test.sh PATH-TO-ZAVEL. Exits 77 (skipped) when tmux is missing.
set -euo pipefail

zavel=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
examples=$(realpath "$here/../../examples")
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }

socket="zavel-test-$$"
work=$(mktemp -d)
# tmux passes characters beyond ASCII through only under a UTF-8 locale; the caller may have none.
export LC_ALL=C.UTF-8
tmux_() { tmux -u -L "$socket" -f /dev/null "$@"; }
cleanup() { tmux_ kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
cp "$examples/BIRDS.DAT" "$work/"

fail() {
    echo "FAIL: $*"
    echo "---- pane ----"
    tmux_ capture-pane -p -t t || true
    exit 1
}

screen_text() { tmux_ capture-pane -p -t t; }
row() { screen_text | sed -n "${1}p"; }

# Waits up to 10 s until the command succeeds.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 100); do
        if "$@"; then return 0; fi
        sleep 0.1
    done
    fail "timed out waiting for $what"
}

prompt='ztest$ '
has_prompt_line() { screen_text | grep -qF -- "$1"; }
bar_drawn() { row 1 | grep -qF "File      Schoener  Input     3D hist.  Time path Mode/mean Range     Quit"; }

tmux_ new-session -d -x 80 -y 25 -s t -c "$work" \
    "env -u TMUX LANG=C.UTF-8 PS1='$prompt' bash --norc --noprofile -i"
# capture-pane drops trailing blanks, so the bare prompt shows without its space.
wait_for "the shell prompt" has_prompt_line "${prompt% }"

# Run 1: the main menu, an arrow key, Quit.
tmux_ send-keys -t t "clear; $zavel; echo \"status=\$?\"" Enter
wait_for "the main menu bar" bar_drawn
[[ "$(row 2)" == "Input a UTM points file"* ]] || fail "help line of File not on row 2"
# The screen may arrive in more than one write: wait for the desk and the centre box as well.
desk_drawn() { row 3 | grep -q '^░\{80\}$'; }
centre_box_drawn() { screen_text | grep -qF "║ Mean Chosen ║"; }
wait_for "row 3 of 80 light-shade cells" desk_drawn
wait_for "the centre box" centre_box_drawn
tmux_ send-keys -t t Right
wait_for "the Schoener help line" sh -c "tmux -L $socket capture-pane -p -t t | sed -n 2p | grep -q '^Calculate Schoener index for chosen file'"
tmux_ send-keys -t t Q
wait_for "zavel to end with status 0" has_prompt_line "status=0"
bar_drawn && fail "the menu bar is still on the screen after Quit"

# The terminal is back in line mode with echo: a typed command shows and runs.
tmux_ send-keys -t t "echo restored-\$((40 + 2))" Enter
wait_for "echo of a typed command" has_prompt_line "${prompt}echo restored-"
wait_for "the command's output" has_prompt_line "restored-42"

# Run 2: an interrupt also gives the terminal back. The shell drops the rest of an interrupted
# command line, so the status is asked for afterwards.
tmux_ send-keys -t t "clear; $zavel" Enter
wait_for "the main menu bar again" bar_drawn
tmux_ send-keys -t t C-c
menu_gone() { ! bar_drawn && has_prompt_line "${prompt% }"; }
wait_for "zavel to end on the interrupt" menu_gone
tmux_ send-keys -t t "echo \"status=\$?\"" Enter
wait_for "status 130 (ended by SIGINT)" has_prompt_line "status=130"
tmux_ send-keys -t t "echo again-\$((6 * 7))" Enter
wait_for "the output after the interrupt" has_prompt_line "again-42"

# Run 3: a name typed with é, ñ and ü in the UTF-8 terminal opens the file of that UTF-8 name;
# the status row shows it, and the Schoener page counts its fixes.
name="Höhe_Peña_Müller_été.dat"
cp "$examples/BIRDS.DAT" "$work/$name"
tmux_ send-keys -t t "clear; $zavel; echo \"status=\$?\"" Enter
wait_for "the main menu bar for the UTF-8 name" bar_drawn
tmux_ send-keys -t t F
entry_open() { screen_text | grep -qF "Enter the file name-- may include path/template, wildcards"; }
wait_for "the file name entry" entry_open
tmux_ send-keys -t t -l "$name"
tmux_ send-keys -t t Enter
file_named() { row 25 | grep -qF "The file: $name"; }
wait_for "row 25 to name $name" file_named
tmux_ send-keys -t t S
schoener_page() { screen_text | grep -qF "75 points"; }
wait_for "the Schoener page of the loaded file" schoener_page
tmux_ send-keys -t t Escape
sleep 0.2
tmux_ send-keys -t t Q
wait_for "zavel to end with status 0 after the UTF-8 name" has_prompt_line "status=0"

# Run 4: tmux answers the question of which images it shows without sixel or kitty: the MCP map
# comes in half blocks, and closing it brings the main menu back.
tmux_ send-keys -t t "clear; $zavel; echo \"status=\$?\"" Enter
wait_for "the main menu bar for the map" bar_drawn
tmux_ send-keys -t t f
tmux_ send-keys -t t -l BIRDS.DAT
tmux_ send-keys -t t Enter
file_loaded() { row 25 | grep -q '^The file: BIRDS.DAT'; }
wait_for "the example to load" file_loaded
tmux_ send-keys -t t r m
half_blocks() { ! bar_drawn && [[ $(screen_text | grep -o '▀' | wc -l) -gt 100 ]]; }
wait_for "the map in half blocks" half_blocks
tmux_ send-keys -t t Enter
wait_for "the main menu after the map" bar_drawn
wait_for "the status line after the map" file_loaded
tmux_ send-keys -t t Q
wait_for "zavel to end with status 0 after the map" has_prompt_line "status=0"

echo "PASS"
