#!/usr/bin/env bash
# tavik --splash-only: the launch splash alone runs to its end by itself and prints its cut and when it is gone,
# with every cue it heard; a tap (a synthetic pointer press, --splash-tap=S) skips it to the castle moment.
set -euo pipefail
tavik=${1:?tavik}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
ms_of() { sed -n "s/^splash: $1 at \([0-9]*\) ms.*/\1/p" "$2"; }

# Headless, to its end.
timeout 30 "$tavik" --splash-only --headless --user-dir="$work/user" > "$work/out.txt" 2> "$work/err.txt" \
    || fail "the headless run ended with $?: $(cat "$work/out.txt" "$work/err.txt")"
cut=$(ms_of "the cut" "$work/out.txt")
gone=$(ms_of "gone" "$work/out.txt")
[[ -n "$cut" && -n "$gone" ]] || fail "no cut or gone line: $(cat "$work/out.txt")"
(( cut >= 1300 && cut <= 4000 )) || fail "the cut came at $cut ms"
(( gone - cut >= 1500 )) || fail "gone $((gone - cut)) ms after the cut, before its linger"
grep -q '^splash: gone at [0-9]* ms; heard splash_bed splash_run splash_road splash_lamp splash_climb splash_blink splash_ignite splash_gold splash_bloom splash_burst splash_door splash_open$' \
    "$work/out.txt" || fail "not every cue was heard: $(cat "$work/out.txt")"

# Drawn offscreen, tapped 0.1 s in (before the first lamp): the road, lamp and climb cues are dropped and the
# cut comes sooner.
env -u DISPLAY -u WAYLAND_DISPLAY timeout 30 "$tavik" --splash-only --splash-tap=0.1 --user-dir="$work/user" \
    > "$work/tap.txt" 2> "$work/tap-err.txt" || fail "the tapped run ended with $?: $(cat "$work/tap.txt" "$work/tap-err.txt")"
grep -q '^splash: a tap at [0-9]* ms$' "$work/tap.txt" || fail "no tap: $(cat "$work/tap.txt")"
tapped_cut=$(ms_of "the cut" "$work/tap.txt")
[[ -n "$tapped_cut" ]] || fail "no cut after the tap: $(cat "$work/tap.txt")"
(( tapped_cut < cut )) || fail "the tapped cut ($tapped_cut ms) is no sooner than the untapped one ($cut ms)"
heard=$(sed -n 's/^splash: gone at [0-9]* ms; heard //p' "$work/tap.txt")
# The burst's cues play however late; the castle's three only when the frame after the tap comes within 0.06 s,
# which a loaded machine does not promise.
[[ "$heard" == *splash_open* ]] || fail "the burst cues are missing: $heard"
[[ "$heard" != *splash_road* && "$heard" != *splash_lamp* && "$heard" != *splash_climb* ]] || fail "a skipped cue was heard: $heard"
echo "splash only: ok (cut at $cut ms, gone at $gone ms; tapped, cut at $tapped_cut ms)"
