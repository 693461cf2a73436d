#!/usr/bin/env bash
# tavik --headless: the app starts, prints the core's hello, runs frames (the loop's 600-frame timing line comes
# after ten seconds of them) until it is asked to stop, and then ends with code 0.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
tavik=${1:?tavik}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

run_tavik "$work/out.txt" "$work/err.txt" '^perf: ' "$tavik" --headless --user-dir="$work/user"
[[ $tavik_status -eq 0 ]] || fail "the run ended with $tavik_status: $(cat "$work/out.txt" "$work/err.txt")"
grep -q '^hello() = ' "$work/out.txt" || fail "no hello line: $(cat "$work/out.txt")"
grep -qE '^perf: a frame spends [0-9]+ us in Core.frame, [0-9]+ us drawing, [0-9]+ us on the dump \(600-frame mean\)$' \
    "$work/out.txt" || fail "no timing line: $(cat "$work/out.txt")"
[[ -z "$(errors_of "$work/err.txt")" ]] || fail "unexpected errors: $(cat "$work/err.txt")"
[[ ! -e "$work/user/session.json" ]] || fail "a headless run keeps no session"
echo "headless start: ok"
