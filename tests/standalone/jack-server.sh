# Sourced first by a test that needs a JACK server, with the script's arguments, then
# tests/editor/virtual-display.sh: start_jack_server starts a JACK server of the test's own with
# the dummy backend (no sound card), under a name no other run uses, and points the JACK clients
# the test starts at it. Like the display, it is stopped by its process ID when the script exits;
# the files the server keeps in /dev/shm are removed after it.
#
# Every JACK server on a machine registers in one table in /dev/shm, of eight places, and a
# server that was killed outright keeps its place; so where the system allows it, the script runs
# again at once in a mount namespace of its own with a private /dev/shm, where the table is its
# server's alone and nothing is left behind.
if [ -z "${QUARN_PRIVATE_SHM:-}" ] && unshare -m --propagation private true 2>/dev/null; then
    export QUARN_PRIVATE_SHM=1
    exec unshare -m --propagation private bash -c 'mount -t tmpfs -o size=256m tmpfs /dev/shm && exec "$0" "$@"' "$0" "$@"
fi

start_jack_server() {
    export JACK_DEFAULT_SERVER="quarn-app-test-$$-$RANDOM"
    export JACK_NO_START_SERVER=1
    jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 128 >"$work/jackd.log" 2>&1 &
    jack_pid=$!
    pids+=("$jack_pid")
    trap 'cleanup; remove_jack_files' EXIT
    for _ in $(seq 100); do
        jack_lsp >/dev/null 2>&1 && return
        kill -0 "$jack_pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$work/jackd.log"
    fail "jackd did not start"
}

remove_jack_files() {
    [ -n "${JACK_DEFAULT_SERVER:-}" ] && rm -f /dev/shm/jack_"$JACK_DEFAULT_SERVER"_* /dev/shm/jack_sem.*_"$JACK_DEFAULT_SERVER"_*
    return 0
}
