# Helpers of the end-to-end scripts; source it.

# run_tavik OUT ERR PATTERN TAVIK ARGS...: starts tavik, waits (at most 30 s) until a line of OUT matches
# PATTERN, then asks it to stop with SIGTERM and waits for it. Sets $tavik_status to its exit code (124 when the
# line never came, after stopping it).
run_tavik() {
    local out=$1 err=$2 pattern=$3
    shift 3
    # Emptied here, not by the redirection in the child: a line of the run before must never be taken for one of
    # this run.
    : > "$out"
    : > "$err"
    "$@" > "$out" 2> "$err" &
    local pid=$! waited=0
    while ! grep -q -- "$pattern" "$out" 2> /dev/null; do
        if ! kill -0 "$pid" 2> /dev/null; then
            wait "$pid" && tavik_status=0 || tavik_status=$?
            return
        fi
        if (( waited >= 300 )); then
            kill -TERM "$pid" 2> /dev/null
            wait "$pid" || true
            tavik_status=124
            return
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    kill -TERM "$pid"
    wait "$pid" && tavik_status=0 || tavik_status=$?
}

# The error lines of a run, without the one a build with no native core prints.
errors_of() {
    grep -v '^core: the native core class TavikCore is missing' "$1" || true
}
