#!/usr/bin/env bash
# The first run of a newcomer, from a clean clone of the committed branch: scripts/run builds both
# programs and starts zavel on the example data, and the README's wendak16 example leaves the clone
# as it was. Usage: run_script_test.sh SOURCE-DIR. Exits 77 (skipped) when SOURCE-DIR is no git
# checkout (a source archive), as there is then nothing to clone.
set -euo pipefail

source_dir=$(realpath "$1")
command -v git >/dev/null || { echo "git is not installed"; exit 77; }
git -C "$source_dir" rev-parse --verify -q HEAD >/dev/null || { echo "$source_dir is no git checkout"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

clone=$work/clone
git clone -q "$source_dir" "$clone"

"$clone/scripts/run" --build-only >"$work/build.log" 2>&1 || { tail -30 "$work/build.log"; fail "scripts/run --build-only"; }
for exe in build/zavel/shell/zavel build/wendak16/wendak16; do
    [[ -x $clone/$exe ]] || fail "scripts/run did not build $exe"
done

# Without --build-only it runs zavel in examples/: the example file loads by its bare name.
printf 'FBIRDS.DAT<Enter><Snap>Q' >"$work/load.keys"
mkdir "$work/snaps"
"$clone/scripts/run" --script "$work/load.keys" --dump "$work/snaps" >"$work/run.log" 2>&1 ||
    { cat "$work/run.log"; fail "scripts/run with a key script did not end with status 0"; }
sed -n 25p "$work/snaps/001.txt" | grep -q '^The file: BIRDS.DAT ' || { cat "$work/snaps/001.txt"; fail "BIRDS.DAT was not loaded"; }

# The README's wendak16 example, word for word, from the clone's top.
example=$(grep -E '^    .*wendak16/wendak16' "$clone/README.md" | sed 's/^    //')
[[ -n $example ]] || fail "no wendak16 example in the README"
touch "$work/before-example"
(cd "$clone" && bash -c "set -e; $example") >"$work/example.log" 2>&1 || { cat "$work/example.log"; fail "the README's wendak16 example"; }
grep -q 'Run completed' "$work/example.log" || { cat "$work/example.log"; fail "wendak16 did not complete its run"; }
lists=$(find "$clone" -name akfiles.lst -newer "$work/before-example")
[[ $(wc -l <<<"$lists") -eq 1 && -n $lists ]] || fail "expected one akfiles.lst, found: $lists"
[[ $(grep -c . "$lists") -eq 5 ]] || { cat "$lists"; fail "akfiles.lst does not list five contour files"; }
while read -r name; do
    name=${name%$'\r'}
    [[ -s $(dirname "$lists")/$name ]] || fail "contour file $name is missing"
done <"$lists"

# Nothing the runs wrote shows as a change in the clone.
changes=$(git -C "$clone" status --porcelain)
[[ -z $changes ]] || fail "the runs left changes in the clone: $changes"
echo "PASS"
