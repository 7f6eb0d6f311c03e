# Services the tests need, private to one run: a PulseAudio server with a null sink.
# Sourced by tools/dev.sh; exports PULSE_SERVER for the tests.

testenv_start() {
    TESTENV_DIR=$(mktemp -d /tmp/tessarin-test.XXXXXX)
    export XDG_RUNTIME_DIR=$TESTENV_DIR
    export PULSE_RUNTIME_PATH=$TESTENV_DIR/pulse
    mkdir -p "$PULSE_RUNTIME_PATH"
    export TESSARIN_TEST_PULSE_SOCKET=$TESTENV_DIR/pulse/native
    # The automatic null sink runs slow here; a 22050 Hz mono one without rewinds keeps time.
    pulseaudio -n --daemonize=yes --exit-idle-time=-1 --log-target=file:"$TESTENV_DIR/pulse.log" \
        --use-pid-file=yes --system=no \
        -L "module-native-protocol-unix socket=$TESSARIN_TEST_PULSE_SOCKET auth-anonymous=1" \
        -L "module-null-sink sink_name=tessarin_null rate=22050 channels=1 norewinds=1" \
        -L "module-always-sink" >/dev/null 2>&1 || true
    export PULSE_SERVER=unix:$TESSARIN_TEST_PULSE_SOCKET
    for _ in $(seq 50); do
        pactl info >/dev/null 2>&1 && break
        sleep 0.1
    done
    if pactl set-default-sink tessarin_null >/dev/null 2>&1; then
        echo "PulseAudio test server at $PULSE_SERVER"
    else
        echo "warning: no PulseAudio test server; see $TESTENV_DIR/pulse.log" >&2
        unset TESSARIN_TEST_PULSE_SOCKET
    fi
}

testenv_stop() {
    [ -n "${PULSE_SERVER:-}" ] && pactl exit >/dev/null 2>&1 || true
    [ -n "${TESTENV_DIR:-}" ] && rm -rf "$TESTENV_DIR"
}
