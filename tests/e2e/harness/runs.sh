#!/usr/bin/env bash
# The ability parade and the storm as programs: tavik --headless with their launch words plays its matches on
# the device and ends by itself with its lines and exit code. Each case runs under the ctest TIMEOUT.
#
#   runs.sh CASE TAVIK
set -euo pipefail
case_name=${1:?case}
tavik=${2:?tavik}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The runs name their maps themselves.
unset TAVIK_SERVER TAVIK_LOCAL_MAP TAVIK_PLAY

fail() {
    echo "FAIL ($case_name): $*" >&2
    echo "--- out" >&2
    cat "$work/out.txt" >&2 || true
    echo "--- err" >&2
    cat "$work/err.txt" >&2 || true
    exit 1
}

# run EXPECTED_STATUS ARGS...: runs tavik headless in a user folder of its own.
run() {
    local expected=$1
    shift
    "$tavik" --headless --user-dir="$work/user" "$@" > "$work/out.txt" 2> "$work/err.txt" && status=0 || status=$?
    [[ $status -eq $expected ]] || fail "ended with $status, not $expected"
}

said() { grep -qxF -- "$1" "$work/out.txt" || fail "no line \"$1\""; }
count() { grep -cE -- "$1" "$work/out.txt" || true; }

case $case_name in
parade)
    # Two heroes on the short map, one round each: a line per cast, Q to R, and no skip.
    TAVIK_LOCAL_MAP=duel run 0 --parade --parade_heroes=cirdtan,ildirim --parade_rounds=1 --parade_gap_ms=200
    said "parade: 2 heroes, 1 rounds, gap 200 ms, seed 923"
    for hero in cirdtan ildirim; do
        for key in Q W E R; do
            [[ $(count "^parade: r=1 hero=$hero key=$key ability=${hero}_[a-z]+ at=[0-9]+ quiet_n=[0-9]+ .* fx=[0-9]+$") -eq 1 ]] \
                || fail "no cast line for $hero $key"
        done
    done
    [[ $(count "^parade: skip") -eq 0 ]] || fail "a cast was skipped"
    said "parade: done"
    ;;
storm)
    run 0 --storm --storm_secs=2
    said "storm: 6 heroes (cirdtan,ildirim,qaya,kulek,dalga,sahra), keys QWER, 2 s, seed 1058"
    [[ $(count "^storm: s=1 frames=[0-9]+ mean=[0-9.]+ worst=[0-9.]+ fx=[0-9]+ core=[0-9.]+$") -eq 1 ]] || fail "no line for s=1"
    [[ $(count "^storm: s=2 frames=") -eq 1 ]] || fail "no line for s=2"
    [[ $(count "^storm: s=3") -eq 0 ]] || fail "a third second"
    [[ $(count "^storm: summary heroes=6 keys=QWER seed=1058 secs=2 frames=[0-9]+ .* busiest_s=[12] fx_peak=[0-9]+ core=[0-9.]+$") -eq 1 ]] \
        || fail "no summary"
    ;;
storm_alone)
    run 1 --storm --storm_heroes=qaya
    said "storm: refused, 0 heroes offered: a storm takes two at least"
    ;;
*)
    fail "no case $case_name"
    ;;
esac
echo "$case_name: ok"
