#!/usr/bin/env bash
# The harness runs as programs: the ability parade and the storm (tavik --headless with their launch words) play
# their matches on the device, desk play with --play-shot draws offscreen and saves its picture and dump; each
# ends by itself with its lines and exit code. Each case runs under the ctest TIMEOUT.
#
#   runs.sh CASE TAVIK MOMENT_RUN
set -euo pipefail
case_name=${1:?case}
tavik=${2:?tavik}
moment_run=${3:?moment_run}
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

# run EXPECTED_STATUS ARGS...: runs tavik in a user folder of its own.
run() {
    local expected=$1
    shift
    "$tavik" --user-dir="$work/user" "$@" > "$work/out.txt" 2> "$work/err.txt" && status=0 || status=$?
    [[ $status -eq $expected ]] || fail "ended with $status, not $expected"
}

said() { grep -qxF -- "$1" "$work/out.txt" || fail "no line \"$1\""; }
count() { grep -cE -- "$1" "$work/out.txt" || true; }

case $case_name in
parade)
    # Two heroes on the short map, one round each: a line per cast, Q to R, and no skip.
    TAVIK_LOCAL_MAP=duel run 0 --headless --parade --parade_heroes=cirdtan,ildirim --parade_rounds=1 --parade_gap_ms=200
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
    run 0 --headless --storm --storm_secs=2
    said "storm: 6 heroes (cirdtan,ildirim,qaya,kulek,dalga,sahra), keys QWER, 2 s, seed 1058"
    [[ $(count "^storm: s=1 frames=[0-9]+ mean=[0-9.]+ worst=[0-9.]+ fx=[0-9]+ core=[0-9.]+$") -eq 1 ]] || fail "no line for s=1"
    [[ $(count "^storm: s=2 frames=") -eq 1 ]] || fail "no line for s=2"
    [[ $(count "^storm: s=3") -eq 0 ]] || fail "a third second"
    [[ $(count "^storm: summary heroes=6 keys=QWER seed=1058 secs=2 frames=[0-9]+ .* busiest_s=[12] fx_peak=[0-9]+ core=[0-9.]+$") -eq 1 ]] \
        || fail "no summary"
    ;;
storm_alone)
    run 1 --headless --storm --storm_heroes=qaya
    said "storm: refused, 0 heroes offered: a storm takes two at least"
    ;;
desk_shot)
    # No display: the frames are drawn offscreen, and the shot is taken 240 match frames in.
    DISPLAY= WAYLAND_DISPLAY= run 0 --local --play=qaya --name=Ada --play-shot="$work/shot/deep"
    said "play: dialling ws://127.0.0.1:9840/ws, qaya locked in, $(grep -oE '[0-9]+\.[0-9] s after the game started' "$work/out.txt" | head -1)"
    grep -qE '^play: in the match [0-9]+\.[0-9] s after the game started$' "$work/out.txt" || fail "no match line"
    said "play: shot $work/shot/deep/play.png after 240 match frames"
    [[ $(head -c 8 "$work/shot/deep/play.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "play.png is no PNG"
    grep -qxF '  "boot": {' "$work/shot/deep/play.json" || fail "play.json holds no boot record"
    grep -qxF '    "screen": "match"' "$work/shot/deep/play.json" || fail "play.json shows no match"
    grep -qE '"name": "Ada"' "$work/shot/deep/play.json" || fail "play.json holds no unit named Ada"
    ;;
moment_stage)
    # A stage that adds a composition and a binding playing it is laid and raises no issue; one whose binding
    # plays an asset it does not hold is reported issue by issue, and the moment is drawn all the same.
    mkdir -p "$work/extra/verify/stages"
    cat > "$work/extra/verify/stages/glow.json" << 'STAGE'
{"compositions": {"glow_ring": {"kind": "circle", "size": 2.0}},
 "presentation": {"ildirim_tavik_arc": {"assets": {"ring": {"kind": "vfx", "composition": "glow_ring"}},
                  "choreography": [{"on": "cast", "tracks": [{"asset": "ring", "offset": 0}]}]}}}
STAGE
    cat > "$work/extra/verify/stages/bad.json" << 'STAGE'
{"presentation": {"ember_tavik_lash": {"choreography": [{"on": "hit", "tracks": [{"asset": "spark"}]}]}}}
STAGE
    for stage in glow bad; do
        "$moment_run" --headless --frames="$work/frames" --layer="$work/extra" \
            --page="native:///index.html?moment=duel@2000000&stage=$stage" > "$work/out.txt" 2> "$work/err.txt" \
            && status=0 || status=$?
        [[ $status -eq 0 ]] || fail "the $stage moment ended with $status"
        grep -qE '^moment: drawn at 2000000 us, laid=yes, ' "$work/out.txt" || fail "the $stage moment was not drawn"
        if [[ $stage == glow ]]; then
            [[ ! -s "$work/err.txt" ]] || fail "issues for a sound stage"
            said "moment: drawn at 2000000 us, laid=yes, the core's seed plays ember_tavik_lash,tide_tavik_surge,ildirim_tavik_arc"
        else
            grep -qxF 'stage bad: presentation ember_tavik_lash: binding 2 plays the asset "spark" it does not hold' \
                "$work/err.txt" || fail "no issue for the bad stage"
        fi
    done
    ;;
*)
    fail "no case $case_name"
    ;;
esac
echo "$case_name: ok"
