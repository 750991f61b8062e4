#!/usr/bin/env bash
# Which shared libraries a run of zavel loads, as the dynamic loader reports them (LD_DEBUG=files): a table
# run or a key script loads no display library, no cairo, no libpng, no FFTW and no GDAL; a figure loads cairo,
# a window SDL2.
# Usage: loaded_libraries_test.sh PATH-TO-ZAVEL EXAMPLES-DIR
set -uo pipefail

zavel=$(realpath "$1")
examples=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs zavel with the loader's report of every library it loads in libs.txt; sets status.
run() {
    rm -f ld.*
    LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" "$zavel" "$@" </dev/null >out.txt 2>err.txt
    status=$?
    cat ld.* 2>/dev/null | sed -n 's/.*file=\([^ ]*\) .*\[0\];  generating link map.*/\1/p' | sort -u >libs.txt
}

# The libraries a run must not load unless it shows, draws or reads field data.
unwanted='libSDL2|libncurses|libtinfo|libsixel|libcairo|libfontconfig|libgdal|libX11|libpng|libz\.|libfftw'

loads() { grep -Eq "$1" libs.txt; }

printf '0 0\n100 0\n100 100\n0 100\n50 40\n' >five.xy
run analyse --free-format --unit-size 1 five.xy
[[ $status == 0 ]] || fail "the table run of five fixes ended with $status: $(cat err.txt)"
[[ -s libs.txt ]] || fail "the loader reported no library at all (LD_DEBUG not honoured?)"
loads "$unwanted" && fail "a table run loads $(grep -E "$unwanted" libs.txt | tr '\n' ' ')"

cp "$examples/BIRDS.DAT" .
run analyse BIRDS.DAT --table areas.csv
[[ $status == 0 && -s areas.csv ]] || fail "the table run of a points file ended with $status: $(cat err.txt)"
loads "$unwanted" && fail "a points file's table run loads $(grep -E "$unwanted" libs.txt | tr '\n' ' ')"

printf '<Esc>' >keys.txt
run --script keys.txt
loads "$unwanted" && fail "a key script run loads $(grep -E "$unwanted" libs.txt | tr '\n' ' ')"

# The report does show what a run loads when it needs it.
run analyse BIRDS.DAT --table areas.csv --figures maps
[[ $status == 0 ]] || fail "the figure run ended with $status: $(cat err.txt)"
loads libcairo || fail "a figure run does not load cairo: $(tr '\n' ' ' <libs.txt)"
loads 'libSDL2|libncurses' && fail "a figure run loads a display library"

env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" \
    "$zavel" --window </dev/null >out.txt 2>err.txt
status=$?
cat ld.* 2>/dev/null | sed -n 's/.*file=\([^ ]*\) .*\[0\];  generating link map.*/\1/p' | sort -u >libs.txt
[[ $status == 2 ]] || fail "--window without a display ended with $status"
loads libSDL2 || fail "--window does not load SDL2: $(tr '\n' ' ' <libs.txt)"

if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "all passed"
