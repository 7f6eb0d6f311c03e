# Services the tests need, private to one run: a sound server with a null sink (PulseAudio
# or PipeWire with its PulseAudio service) and a session bus. Sourced by tools/dev.sh.
#   testenv_start pulseaudio|pipewire    exports PULSE_SERVER, TESSARIN_TEST_SERVER, ...
#   testenv_stop

# The automatic null sink runs slow here; a 22050 Hz mono one without rewinds keeps time.
TESTENV_SINK_ARGS="sink_name=tessarin_null rate=22050 channels=1"

testenv_start() {
    local kind=${1:-pulseaudio}
    TESTENV_DIR=$(mktemp -d /tmp/tessarin-test.XXXXXX)
    TESTENV_PIDS=()
    export XDG_RUNTIME_DIR=$TESTENV_DIR
    chmod 700 "$TESTENV_DIR"
    export TESSARIN_TEST_SERVER=$kind
    export TESSARIN_TEST_PULSE_SOCKET=$TESTENV_DIR/pulse/native
    export PULSE_SERVER=unix:$TESSARIN_TEST_PULSE_SOCKET
    mkdir -p "$TESTENV_DIR/pulse"
    DBUS_SESSION_BUS_ADDRESS=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 \
        3>"$TESTENV_DIR/dbus.pid" | head -n 1)
    export DBUS_SESSION_BUS_ADDRESS
    TESTENV_PIDS+=("$(cat "$TESTENV_DIR/dbus.pid")")
    case $kind in
    pulseaudio) testenv_start_pulseaudio ;;
    pipewire) testenv_start_pipewire ;;
    *) echo "testenv: unknown sound server $kind" >&2; return 1 ;;
    esac
    for _ in $(seq 100); do
        pactl set-default-sink tessarin_null >/dev/null 2>&1 &&
            pactl info 2>/dev/null | grep -q '^Default Sink: tessarin_null$' && break
        sleep 0.1
    done
    if pactl info 2>/dev/null | grep -q '^Default Sink: tessarin_null$'; then
        echo "$kind test server at $PULSE_SERVER"
    else
        echo "warning: no $kind test server; logs in $TESTENV_DIR" >&2
        unset TESSARIN_TEST_PULSE_SOCKET
    fi
}

testenv_start_pulseaudio() {
    export PULSE_RUNTIME_PATH=$TESTENV_DIR/pulse
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=file:"$TESTENV_DIR/pulse.log" \
        --use-pid-file=no --system=no \
        -L "module-native-protocol-unix socket=$TESSARIN_TEST_PULSE_SOCKET auth-anonymous=1" \
        -L "module-null-sink $TESTENV_SINK_ARGS norewinds=1" \
        -L "module-always-sink" >/dev/null 2>&1 &
    TESTENV_PIDS+=($!)
    testenv_wait_for_socket
}

# pipewire, wireplumber and pipewire-pulse, the stack of a default desktop.
testenv_start_pipewire() {
    pipewire >"$TESTENV_DIR/pipewire.log" 2>&1 &
    TESTENV_PIDS+=($!)
    for _ in $(seq 50); do [ -S "$TESTENV_DIR/pipewire-0" ] && break; sleep 0.1; done
    wireplumber >"$TESTENV_DIR/wireplumber.log" 2>&1 &
    TESTENV_PIDS+=($!)
    pipewire_pulse "$TESSARIN_TEST_PULSE_SOCKET" >"$TESTENV_DIR/pipewire-pulse.log" 2>&1 &
    TESTENV_PIDS+=($!)
    testenv_wait_for_socket
    pactl load-module module-null-sink "$TESTENV_SINK_ARGS" >/dev/null
}

# pipewire-pulse serving the given socket; the tests start a second one to restart it.
pipewire_pulse() {
    local conf
    conf=$(mktemp "$TESTENV_DIR/pipewire-pulse.XXXXXX.conf")
    sed "s|\"unix:native\"|\"unix:$1\"|" /usr/share/pipewire/pipewire-pulse.conf >"$conf"
    exec pipewire -c "$conf"
}

testenv_wait_for_socket() {
    for _ in $(seq 100); do
        pactl info >/dev/null 2>&1 && return 0
        sleep 0.1
    done
}

testenv_stop() {
    local pid
    for pid in "${TESTENV_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${TESTENV_PIDS[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    done
    TESTENV_PIDS=()
    [ -n "${TESTENV_DIR:-}" ] && rm -rf "$TESTENV_DIR"
    unset TESTENV_DIR PULSE_SERVER TESSARIN_TEST_PULSE_SOCKET TESSARIN_TEST_SERVER PULSE_RUNTIME_PATH
}
