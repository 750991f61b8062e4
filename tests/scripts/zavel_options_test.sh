#!/usr/bin/env bash
# Tests of zavel's command line: --help, the presenter choice, script errors and exit statuses.
# Usage: zavel_options_test.sh PATH-TO-ZAVEL
set -uo pipefail

zavel=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs zavel with stdin from /dev/null; sets status, out and err.
run() {
    "$zavel" "$@" </dev/null >out.txt 2>err.txt
    status=$?
    out=$(cat out.txt)
    err=$(cat err.txt)
}

run --help
[[ $status == 0 ]] || fail "--help ended with $status"
for option in --script --dump --mono --terminal-graphics --help; do
    grep -q -- "$option" out.txt || fail "--help does not list $option"
done

run
[[ $status == 2 ]] || fail "no terminal and no script ended with $status, not 2"
[[ $err == *"--script"* ]] || fail "no terminal and no script: the message does not point to --script: $err"

run --bogus
[[ $status == 2 && $err == *"unknown option --bogus"* ]] || fail "unknown option: status $status, message $err"

run --terminal-graphics png
[[ $status == 2 && $err == *"--terminal-graphics takes sixel, kitty or blocks, not png"* ]] ||
    fail "bad --terminal-graphics: status $status, message $err"
run --terminal-graphics
[[ $status == 2 && $err == *"--terminal-graphics needs a value"* ]] || fail "--terminal-graphics without a value: $err"

# --crs takes a projected system in metres that PROJ knows, and says why another is refused.
for code in EPSG:4326 nonsense; do
    run --crs "$code" --script short.txt
    [[ $status == 2 && $err == *"--crs: $code is not"* ]] || fail "--crs $code: status $status, message $err"
done
run --crs
[[ $status == 2 && $err == *"--crs needs a value"* ]] || fail "--crs without a value: $err"
grep -q -- "--crs CODE" <("$zavel" --help) || fail "--help does not list --crs"

run --dump d
[[ $status == 2 ]] || fail "--dump without --script ended with $status"

run --script missing.txt
[[ $status == 2 && $err == *"missing.txt"* ]] || fail "missing script: status $status, message $err"

printf 'S<Foo>Q' > bad.txt
run --script bad.txt
[[ $status == 2 && $err == *"bad.txt"*"unknown key name <Foo>"* ]] || fail "bad key name: status $status, message $err"

printf 'S' > short.txt
run --script short.txt
[[ $status == 3 ]] || fail "keys running out ended with $status, not 3"
[[ $err == *"ran out"* ]] || fail "keys running out: no message on standard error: $err"
[[ -z $out ]] || fail "headless run wrote to standard output: $out"

# The same keys on a colour and a monochrome display: row 1, column 12 holds the "c" of
# "Schoener" in the bar colour.
printf '<Snap>Q' > snap.txt
run --script snap.txt --dump colour
[[ $status == 0 ]] || fail "Q ended with $status"
[[ -z $out ]] || fail "headless run wrote to standard output: $out"
[[ -f colour/001.txt && -f colour/001.attr ]] || fail "no snap 001 in colour/"
[[ $(head -1 colour/001.attr | cut -c23-24) == 3F ]] || fail "colour bar attribute is not 3F"
run --mono --script snap.txt --dump mono
[[ $status == 0 ]] || fail "Q with --mono ended with $status"
[[ $(head -1 mono/001.attr | cut -c23-24) == 07 ]] || fail "monochrome bar attribute is not 07"
cmp -s colour/001.txt mono/001.txt || fail "colour and monochrome screens differ in their characters"

# --window without a display: at once (well within a second), status 2 and the reason; also when
# SDL is left only drivers that show nothing.
for driver in "" offscreen dummy; do
    start=$(date +%s%N)
    if [[ -z $driver ]]; then
        env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 10 "$zavel" --window </dev/null >out.txt 2>err.txt
    else
        env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=$driver timeout 10 "$zavel" --window </dev/null >out.txt 2>err.txt
    fi
    status=$?
    elapsed_ms=$((($(date +%s%N) - start) / 1000000))
    err=$(cat err.txt)
    [[ $status == 2 ]] || fail "--window without a display (driver '${driver}') ended with $status, not 2"
    [[ $err == "zavel: cannot open a window: no display" ]] || fail "--window without a display: message $err"
    ((elapsed_ms < 1000)) || fail "--window without a display took $elapsed_ms ms"
done

if ((failures > 0)); then exit 1; fi
echo "PASS"
