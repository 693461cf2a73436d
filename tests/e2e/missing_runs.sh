#!/usr/bin/env bash
# A run asked for by its word but not built into this client says so and ends with 1, rather than going on into
# the lobby where a script waiting on the run would wait for ever.
set -euo pipefail
tavik=${1:?tavik}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

for run in "parade:the ability parade" "storm:the storm"; do
    word=${run%%:*}
    said="$word: ${run#*:} is not in this build"
    "$tavik" --headless --local --user-dir="$work/user" --"$word" > "$work/out.txt" 2> "$work/err.txt" \
        && status=0 || status=$?
    [[ $status -eq 1 ]] || fail "--$word ended with $status, not 1"
    grep -qxF -- "$said" "$work/err.txt" || fail "--$word did not say \"$said\": $(cat "$work/err.txt")"
done
echo "missing runs: ok"
