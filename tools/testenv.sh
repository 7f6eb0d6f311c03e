# Services the tests need, private to one run: a sound server with a null sink (PulseAudio,
# or PipeWire with WirePlumber and its PulseAudio service) and a session bus. Sourced by
# tools/dev.sh.
#   testenv_start pulseaudio|pipewire|pipewire-1.4
#       pulseaudio     PulseAudio 16.1 (Debian 12)
#       pipewire       PipeWire 0.3.65 (Debian 12)
#       pipewire-1.4   PipeWire 1.4 and WirePlumber 0.5 from bookworm-backports, run in a
#                      root of their own (tools/pipewire-root.sh, made on first use)
#     exports XDG_RUNTIME_DIR (pipewire-0 is there), PULSE_SERVER, TESSARIN_TEST_SERVER,
#     TESSARIN_TEST_PULSE_SOCKET, TESSARIN_TEST_PULSE_SERVER_COMMAND (starts another server
#     of the kind: COMMAND KIND SOCKET), DBUS_SESSION_BUS_ADDRESS
#   testenv_stop

TESTENV_TOOLS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# What `pactl info` says each kind is.
declare -gA TESTENV_SERVER_NAME=(
    [pulseaudio]="pulseaudio 16.1"
    [pipewire]="PulseAudio (on PipeWire 0.3.65)"
    [pipewire-1.4]="PulseAudio (on PipeWire 1.4."
)

testenv_start() {
    local kind=${1:-pulseaudio}
    if [ -z "${TESTENV_SERVER_NAME[$kind]:-}" ]; then
        echo "testenv: unknown sound server $kind" >&2
        return 1
    fi
    if [ "$kind" = pipewire-1.4 ]; then
        "$TESTENV_TOOLS/pipewire-root.sh" setup || return 1
    fi
    TESTENV_DIR=$(mktemp -d /tmp/tessarin-test.XXXXXX)
    TESTENV_PIDS=()
    export XDG_RUNTIME_DIR=$TESTENV_DIR
    chmod 700 "$TESTENV_DIR"
    export TESSARIN_TEST_SERVER=$kind
    export TESSARIN_TEST_PULSE_SOCKET=$TESTENV_DIR/pulse/native
    export TESSARIN_TEST_PULSE_SERVER_COMMAND=$TESTENV_TOOLS/pulse-server.sh
    export PULSE_SERVER=unix:$TESSARIN_TEST_PULSE_SOCKET
    export PULSE_RUNTIME_PATH=$TESTENV_DIR/pulse
    mkdir -p "$TESTENV_DIR/pulse"
    # Not forked: a child of this shell, ended with it. Not at $XDG_RUNTIME_DIR/bus, where
    # a server started without DBUS_SESSION_BUS_ADDRESS would find it all the same.
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$TESTENV_DIR/session-bus
    dbus-daemon --session --nofork --nosyslog --address="$DBUS_SESSION_BUS_ADDRESS" \
        >"$TESTENV_DIR/dbus.log" 2>&1 &
    TESTENV_PIDS+=($!)
    testenv_wait test -S "$TESTENV_DIR/session-bus"
    case $kind in
    pulseaudio) testenv_start_pulseaudio ;;
    pipewire) testenv_start_pipewire ;;
    pipewire-1.4) testenv_start_pipewire "$TESTENV_TOOLS/pipewire-root.sh" run ;;
    esac
    testenv_wait testenv_default_sink_is_null
    local name
    name=$(testenv_server_name)
    if ! testenv_default_sink_is_null; then
        echo "warning: no $kind test server; logs in $TESTENV_DIR" >&2
        unset TESSARIN_TEST_PULSE_SOCKET
    elif [[ $name != "${TESTENV_SERVER_NAME[$kind]}"* ]]; then
        echo "testenv: $kind should be '${TESTENV_SERVER_NAME[$kind]}…', the server says '$name'" >&2
        testenv_stop
        return 1
    else
        echo "$kind test server at $PULSE_SERVER: $name"
    fi
}

testenv_start_pulseaudio() {
    "$TESTENV_TOOLS/pulse-server.sh" pulseaudio "$TESSARIN_TEST_PULSE_SOCKET" >"$TESTENV_DIR/pulse.log" 2>&1 &
    TESTENV_PIDS+=($!)
    testenv_wait pactl info
}

# pipewire, wireplumber and pipewire-pulse, the stack of a default desktop; each run through
# the given command (Debian 12's own when none).
testenv_start_pipewire() {
    "$@" pipewire >"$TESTENV_DIR/pipewire.log" 2>&1 &
    TESTENV_PIDS+=($!)
    testenv_wait test -S "$TESTENV_DIR/pipewire-0"
    "$@" wireplumber >"$TESTENV_DIR/wireplumber.log" 2>&1 &
    TESTENV_PIDS+=($!)
    "$TESTENV_TOOLS/pulse-server.sh" "$TESSARIN_TEST_SERVER" "$TESSARIN_TEST_PULSE_SOCKET" \
        >"$TESTENV_DIR/pipewire-pulse.log" 2>&1 &
    TESTENV_PIDS+=($!)
    testenv_wait pactl info
    pactl load-module module-null-sink "sink_name=tessarin_null rate=22050 channels=1" >/dev/null
}

testenv_default_sink_is_null() {
    pactl set-default-sink tessarin_null >/dev/null 2>&1 &&
        pactl info 2>/dev/null | grep -q '^Default Sink: tessarin_null$'
}

testenv_server_name() {
    pactl info 2>/dev/null | awk -F': ' '
        /^Server Name:/ { name = $2 } /^Server Version:/ { version = $2 }
        END { if (name ~ /^PulseAudio \(on PipeWire/) print name; else print name " " version }'
}

# Up to ten seconds.
testenv_wait() {
    for _ in $(seq 100); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

testenv_stop() {
    local pid
    for pid in "${TESTENV_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${TESTENV_PIDS[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    done
    TESTENV_PIDS=()
    [ -n "${TESTENV_DIR:-}" ] && rm -rf "$TESTENV_DIR"
    unset TESTENV_DIR PULSE_SERVER TESSARIN_TEST_PULSE_SOCKET TESSARIN_TEST_SERVER PULSE_RUNTIME_PATH \
        TESSARIN_TEST_PULSE_SERVER_COMMAND DBUS_SESSION_BUS_ADDRESS
}
