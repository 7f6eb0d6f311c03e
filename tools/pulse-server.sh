#!/usr/bin/env bash
# A sound server speaking PulseAudio's protocol on the given socket, of one of the kinds the
# tests run on. It takes the place of this script (exec), so whoever started it ends it.
#   pulse-server.sh pulseaudio SOCKET      PulseAudio with the tests' null sink
#   pulse-server.sh pipewire SOCKET        pipewire-pulse on the running PipeWire (Debian 12's)
#   pulse-server.sh pipewire-1.4 SOCKET    the same with PipeWire 1.4 (tools/pipewire-root.sh);
#                                          SOCKET must be inside $XDG_RUNTIME_DIR
set -euo pipefail
tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
kind=$1
socket=$2

# The automatic null sink runs slow here; a 22050 Hz mono one without rewinds keeps time.
sink_args="sink_name=tessarin_null rate=22050 channels=1"

# pipewire-pulse's own configuration, with the socket changed.
pulse_conf() { # system-configuration
    local conf="$socket.conf"
    sed "s|\"unix:native\"|\"unix:$socket\"|" "$1" >"$conf"
    echo "$conf"
}

case $kind in
pulseaudio)
    exec pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no \
        --log-target=stderr \
        -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \
        -L "module-null-sink $sink_args norewinds=1" \
        -L "module-always-sink" ;;
pipewire)
    exec pipewire -c "$(pulse_conf /usr/share/pipewire/pipewire-pulse.conf)" ;;
pipewire-1.4)
    root=${TESSARIN_PIPEWIRE_ROOT:-/var/cache/tessarin/pipewire-1.4}
    exec "$tools/pipewire-root.sh" run pipewire -c "$(pulse_conf "$root/usr/share/pipewire/pipewire-pulse.conf")" ;;
*)
    echo "pulse-server: unknown kind $kind" >&2
    exit 2 ;;
esac
