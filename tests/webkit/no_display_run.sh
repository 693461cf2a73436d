#!/usr/bin/env bash
# A hosted run with no display: the page host says so in one line, and the game goes on (the smoke run finds its
# bots match on the device and ends with 0).
set -euo pipefail
tavik=${1:?tavik}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
status=0
env -u DISPLAY -u WAYLAND_DISPLAY timeout 50 "$tavik" --platform=iOS --shell --local --smoke --user-dir="$dir/user" \
    > "$dir/out" 2> "$dir/err" || status=$?
fail() { echo "no_display_run: $1"; echo "-- out"; cat "$dir/out"; echo "-- err"; cat "$dir/err"; exit 1; }
(( status == 0 )) || fail "exit $status"
lines=$(grep -c '^html shell: ' "$dir/out" || true)
(( lines == 1 )) || fail "$lines lines of the page host"
grep -qx 'html shell: no display (DISPLAY and WAYLAND_DISPLAY are unset): the game runs without a page' "$dir/out" \
    || fail "no line that says there is no display"
grep -q '^smoke: match_found ' "$dir/out" || fail "the game did not go on into its match"
! grep -q 'html shell\|webkit\|Gtk' "$dir/err" || fail "the page host spoke on the error channel"
echo "no_display_run: one line, and the game went on"
