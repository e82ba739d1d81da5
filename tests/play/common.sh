# What the player's tests share (sourced): a scratch folder, a private JACK server on the dummy
# backend (no sound card) stopped by its PID with its shared-memory files removed, a short phrase
# as a Standard MIDI File, and waiting for a process with a time limit.
#
# Every server's shared-memory files are its name's (/dev/shm/jack_NAME_*, jack_sem.*_NAME_*).
#
# Each test gives: PLAY (quarn-play), RENDER (quarn-render), BUNDLE; the settings below are those
# of every comparison: spread 0, so that no random detuning is drawn, with the other controls off
# their defaults so that they take part.

export DISPLAY=:-1
export JACK_NO_START_SERVER=1
compared=(--set spread=0 --set tone=50 --set shape=0.3 --set dirt=0.2 --set master=-3.5 --set space=0.2 --set release=0.1)

scratch=$(mktemp -d)
server=""
server_pid=""
player_pid=""

cleanup()
{
    if [[ -n "$player_pid" ]] && kill -0 "$player_pid" 2> /dev/null; then
        kill -KILL "$player_pid" 2> /dev/null || true
        wait "$player_pid" 2> /dev/null || true
    fi

    stop_jack_server
    rm -rf "$scratch"
}
trap cleanup EXIT

fail()
{
    echo "FAILED: $*"
    for log in "$scratch"/*.log; do
        [[ -f "$log" ]] && { echo "--- $(basename "$log"):"; cat "$log"; }
    done
    exit 1
}

# A server of this test's own, named uniquely; JACK_DEFAULT_SERVER makes every client use it.
start_jack_server()
{
    local period=${1:-128}
    server="quarn-test-$$-$RANDOM"
    export JACK_DEFAULT_SERVER=$server

    # JACK allows eight servers on a machine at once; other tests may hold them for a while.
    for _ in $(seq 30); do
        jackd -S -n "$server" -d dummy -r 48000 -p "$period" > "$scratch/jackd.log" 2>&1 &
        server_pid=$!

        # jack_wait -c answers 0 even with no server: jack_lsp is polled instead.
        for _ in $(seq 100); do
            jack_lsp > /dev/null 2>&1 && return 0
            kill -0 "$server_pid" 2> /dev/null || break
            sleep 0.1
        done

        wait "$server_pid" 2> /dev/null || true
        server_pid=""
        grep -q "Too many servers already active" "$scratch/jackd.log" || fail "jackd did not start"
        sleep 1
    done

    fail "jackd did not start within 30 s: too many JACK servers on the machine"
}

stop_jack_server()
{
    if [[ -n "$server_pid" ]]; then
        kill -TERM "$server_pid" 2> /dev/null || true
        wait "$server_pid" 2> /dev/null || true
        server_pid=""
    fi

    # A killed server keeps its place in JACK's registry of the machine's eight servers until a
    # server of the same name starts: one is started and stopped, so that the place is free again.
    if [[ -n "${server_killed:-}" ]]; then
        server_killed=""
        jackd -n "$server" -d dummy -r 48000 -p 128 > /dev/null 2>&1 &
        server_pid=$!
        for _ in $(seq 100); do
            jack_lsp > /dev/null 2>&1 && break
            kill -0 "$server_pid" 2> /dev/null || break
            sleep 0.1
        done
        kill -TERM "$server_pid" 2> /dev/null || true
        wait "$server_pid" 2> /dev/null || true
        server_pid=""
    fi

    # A server killed (or one killed under its clients) leaves its shared memory and semaphores behind.
    [[ -n "$server" ]] && rm -f /dev/shm/jack_"${server}"_* /dev/shm/jack_sem.*_"${server}"_* 2> /dev/null
    return 0
}

# A two-second phrase at 120 beats a minute (480 ticks a beat): a chord of three notes at three
# velocities for half a second, then one note for half a second.
write_phrase()
{
    local track='\x00\x90\x3c\x64\x00\x90\x40\x50\x00\x90\x43\x7f\x83\x60\x80\x3c\x40\x00\x80\x40\x00\x00\x80\x43\x00'
    track+='\x00\x90\x48\x60\x83\x60\x80\x48\x00\x00\xff\x2f\x00'
    printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0MTrk\x00\x00\x00\x26'"$track" > "$1"
}

# Starts quarn-play in the background with its output in $scratch/play.log.
start_player()
{
    # A script's background job starts with SIGINT ignored, and the player keeps it so: here it
    # gets the signal's default back, as from a terminal.
    env --default-signal=INT "$PLAY" --bundle "$BUNDLE" "$@" > "$scratch/play.log" 2>&1 &
    player_pid=$!
}

# Waits up to $2 seconds for process $1 to end; its exit code in $waited_code.
wait_for_exit()
{
    local pid=$1 limit=$2
    for _ in $(seq $((limit * 20))); do
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.05
    done

    if kill -0 "$pid" 2> /dev/null; then
        kill -KILL "$pid"
        wait "$pid" 2> /dev/null || true
        fail "process $pid did not end within $limit s"
    fi

    waited_code=0
    wait "$pid" || waited_code=$?
}

# Waits for a JACK port to appear.
# Waits up to 10 s for the player to say it plays: its client is active (or its device open) and
# its signal handlers are in place. Its ports appear before that, at registration.
wait_for_playing()
{
    for _ in $(seq 200); do
        grep -q "^Playing" "$scratch/play.log" && return 0
        kill -0 "$player_pid" 2> /dev/null || fail "the player ended before it played"
        sleep 0.05
    done
    fail "the player did not say it plays within 10 s"
}

wait_for_port()
{
    for _ in $(seq 200); do
        jack_lsp 2> /dev/null | grep -qxF "$1" && return 0
        sleep 0.05
    done
    fail "no port $1 within 10 s"
}
