#!/usr/bin/env bash
# The smoke run as a program: tavik --headless --smoke walks into a match and ends by itself with its line and
# exit code. Each case runs under the ctest TIMEOUT; the servers it starts listen on 127.0.0.1 and are stopped
# on the way out.
#
#   smoke_run.sh CASE TAVIK TAVIK_SERVER LOOP_SERVER
set -euo pipefail
source "$(dirname "$0")/lib.sh"
case_name=${1:?case}
tavik=${2:?tavik}
tavik_server=${3:?tavik-server}
loop_server=${4:?loop_server}
work=$(mktemp -d)
pids=()
# The runs name their servers and maps themselves.
unset TAVIK_SERVER TAVIK_LOCAL_MAP TAVIK_PLAY

cleanup() {
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2> /dev/null || true
        wait "$pid" 2> /dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL ($case_name): $*" >&2
    echo "--- out" >&2
    cat "$work/out.txt" >&2 || true
    echo "--- err" >&2
    cat "$work/err.txt" >&2 || true
    exit 1
}

# start_server OUT PATTERN PROGRAM ARGS...: starts a server in the background and waits (at most 10 s) for the
# line that names its port; sets $server_port.
start_server() {
    local out=$1 pattern=$2
    shift 2
    "$@" > "$out" 2>&1 &
    pids+=($!)
    local waited=0
    while ! grep -qE -- "$pattern" "$out" 2> /dev/null; do
        (( waited < 100 )) || fail "the server never listened: $(cat "$out")"
        sleep 0.1
        waited=$((waited + 1))
    done
    server_port=$(grep -oE -- "$pattern" "$out" | head -1 | grep -oE '[0-9]+$')
}

# stop_last: stops the server started last and waits for it; its port is free again.
stop_last() {
    kill -TERM "${pids[-1]}" 2> /dev/null || true
    wait "${pids[-1]}" 2> /dev/null || true
    unset 'pids[-1]'
}

# start_game_server ARGS...: tavik-server on a free port; sets $server_port, and with --quic-port= also
# $quic_port and $pin from its listening line.
start_game_server() {
    local out=$work/server-${#pids[@]}.txt
    start_server "$out" 'listening on ws://127\.0\.0\.1:[0-9]+' "$tavik_server" --port=0 "$@"
    quic_port=$(grep -oE 'QUIC on 127\.0\.0\.1:[0-9]+' "$out" | grep -oE '[0-9]+$' || true)
    pin=$(grep -oE ' pin [0-9a-f]{64}' "$out" | grep -oE '[0-9a-f]{64}' || true)
}

# smoke ARGS...: the smoke run, which ends by itself; sets $status.
smoke() {
    "$tavik" --headless --user-dir="$work/user" --smoke "$@" > "$work/out.txt" 2> "$work/err.txt" && status=0 || status=$?
}

expect_line() {
    grep -qE -- "$1" "$work/out.txt" || fail "no line matching: $1"
}

expect_status() {
    [[ $status -eq $1 ]] || fail "the run ended with $status, not $1"
}

case $case_name in
local)
    smoke --local
    expect_status 0
    expect_line '^smoke: match_found on ws://[^ ]+/ws transport=local open_ms=[0-9]+ link_rtt_ms=-1\.0$'
    ;;
rtt)
    smoke --local --smoke-rtt=3
    expect_status 0
    expect_line '^smoke: match_found on ws://[^ ]+/ws transport=local .* rtt n=3 p50=[0-9]+ min=[0-9]+ max=[0-9]+ ms$'
    ;;
home)
    smoke --local --smoke-home
    expect_status 0
    expect_line '^smoke: match frames on the (match|Home) link transport=This device units=[1-9][0-9]*$'
    expect_line '^smoke: home after the match, the Home link open$'
    if grep -q 'match_found' "$work/out.txt"; then fail "home mode printed the match-found line"; fi
    ;;
to_end)
    # The short map's match ends in seconds.
    TAVIK_LOCAL_MAP=sprint smoke --local --smoke-to-end
    expect_status 0
    expect_line '^smoke: match_found on ws://[^ ]+/ws transport=local '
    ;;
loop)
    start_server "$work/loop.txt" 'loop server on [0-9]+' "$loop_server" --record="$work/heard.txt" --seconds=60
    smoke --local --smoke-loop=3 --touch-loop="http://127.0.0.1:$server_port"
    expect_status 0
    expect_line "^touch-loop: recording; the loop server is http://127.0.0.1:$server_port$"
    expect_line '^touch-loop: that was wrong at [0-9]+ ms, [0-9]+ bytes recorded$'
    expect_line '^smoke: match_found on ws://[^ ]+/ws transport=local '
    # The server writes what it heard every 50 ms.
    stop_last
    grep -q '^GET /controls$' "$work/heard.txt" || fail "no poll heard: $(cat "$work/heard.txt")"
    grep -q '^POST /client {"build":"editor-or-headless","commit":"","fields":\[' "$work/heard.txt" \
        || fail "no report heard: $(cat "$work/heard.txt")"
    # The mark carries the bytes the loop recorded.
    recorded=$(grep -oE 'that was wrong at [0-9]+ ms, [0-9]+ bytes' "$work/out.txt" | grep -oE '[0-9]+ bytes')
    grep -qx "POST /wrong $recorded" "$work/heard.txt" || fail "no mark of $recorded heard: $(cat "$work/heard.txt")"
    ;;
offline)
    # A port that was free a moment ago, with nothing on it now.
    start_server "$work/gone.txt" 'loop server on [0-9]+' "$loop_server" --record="$work/gone-heard.txt" --seconds=60
    stop_last
    smoke --server="127.0.0.1:$server_port"
    expect_status 1
    expect_line "^smoke: offline on ws://127.0.0.1:$server_port/ws$"
    ;;
websocket)
    start_game_server
    smoke --server="127.0.0.1:$server_port"
    expect_status 0
    expect_line "^smoke: match_found on ws://127.0.0.1:$server_port/ws transport=websocket open_ms=[0-9]+ link_rtt_ms=-1\.0$"
    ;;
resume)
    # The first match link is cut after 40 frames; the client dials it again and the match goes on.
    start_game_server --faults-on=match --faults-for=1 --drop-after=40
    smoke --server="127.0.0.1:$server_port" --smoke-resume
    expect_status 0
    expect_line '^smoke: dropped; the match is held, Reconnecting… [0-9]+ s left$'
    expect_line "^smoke: resumed after [0-9]+ ms on ws://127.0.0.1:$server_port/ws transport=websocket$"
    if grep -q 'match_found' "$work/out.txt"; then fail "resume mode printed the match-found line"; fi
    ;;
silent_home)
    # The server answers the upgrade and then says nothing, not even a pong: the home link is lost once it has
    # heard nothing for 30 s, and the core, which never got its welcome, goes offline.
    start_game_server --freeze-after=0
    began=$SECONDS
    smoke --server="127.0.0.1:$server_port"
    expect_status 1
    expect_line "^net: the home link to ws://127.0.0.1:$server_port/ws was lost \(silent: nothing heard from the server for 30000 ms\)$"
    expect_line "^smoke: offline on ws://127.0.0.1:$server_port/ws$"
    (( SECONDS - began < 45 )) || fail "the silent server was noticed after $((SECONDS - began)) s"
    ;;
frozen_match)
    # The first match link freezes mid-match: it is lost after 30 s of quiet, and the match resumes on a new one.
    start_game_server --faults-on=match --faults-for=1 --freeze-after=40
    began=$SECONDS
    smoke --server="127.0.0.1:$server_port" --smoke-resume
    expect_status 0
    expect_line "^net: the match link to ws://127.0.0.1:$server_port/match was lost \(silent: nothing heard from the server for 30000 ms\)$"
    expect_line '^smoke: dropped; the match is held, Reconnecting… [0-9]+ s left$'
    expect_line "^smoke: resumed after [0-9]+ ms on ws://127.0.0.1:$server_port/ws transport=websocket$"
    (( SECONDS - began < 50 )) || fail "the frozen match link was noticed after $((SECONDS - began)) s"
    ;;
close_kept_open)
    # The first match link gets a close frame and its connection is never ended: it is down within 5 s, and the
    # match resumes.
    start_game_server --faults-on=match --faults-for=1 --close-after=40 --close-keeps-open --close-code=4001
    began=$SECONDS
    smoke --server="127.0.0.1:$server_port" --smoke-resume
    expect_status 0
    expect_line '^smoke: dropped; the match is held, Reconnecting… [0-9]+ s left$'
    expect_line "^smoke: resumed after [0-9]+ ms on ws://127.0.0.1:$server_port/ws transport=websocket$"
    (( SECONDS - began < 20 )) || fail "the close was noticed after $((SECONDS - began)) s"
    ;;
quic)
    start_game_server --quic-port=0
    [[ -n $quic_port && -n $pin ]] || fail "the server named no QUIC port and pin"
    smoke --server="127.0.0.1:$server_port pin=$pin quic=$quic_port"
    expect_status 0
    expect_line "^smoke: match_found on ws://127.0.0.1:$server_port/ws transport=quic open_ms=[0-9]+ link_rtt_ms=[0-9]+\.[0-9]$"
    if grep -q 'QUIC given up' "$work/out.txt"; then fail "QUIC was given up"; fi
    ;;
quic_fallback)
    # The pin and QUIC port of a server that has stopped, beside a server with no QUIC listener.
    start_game_server --quic-port=0
    [[ -n $quic_port && -n $pin ]] || fail "the server named no QUIC port and pin"
    stopped_quic=$quic_port stopped_pin=$pin
    stop_last
    start_game_server
    smoke --server="127.0.0.1:$server_port pin=$stopped_pin quic=$stopped_quic"
    expect_status 0
    expect_line '^net: QUIC given up after [0-9]+ ms \(.+\); the WebSocket until the app restarts$'
    expect_line "^smoke: match_found on ws://127.0.0.1:$server_port/ws transport=websocket open_ms=[0-9]+ link_rtt_ms=-1\.0$"
    ;;
*)
    fail "no case $case_name"
    ;;
esac
[[ -z "$(errors_of "$work/err.txt")" ]] || fail "unexpected errors"
echo "smoke run ($case_name): ok"
