#!/usr/bin/env bash
# atspi_run.sh VORLET [ORCA_LOG]
# The real program on its own virtual X display and session bus, read and
# driven through AT-SPI alone by atspi_check.py: the setup dialog filled by
# the names of its boxes, the chat window's controls named, the list read as
# a list, an arrival announced. With ORCA_LOG, the screen reader runs beside
# it (speech through speech-dispatcher and espeak-ng, no sound card needed)
# and what it spoke goes to ORCA_LOG. The run has a network of its own, so
# it takes no port from anyone. Exits 77 (skipped) when a tool is missing.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
vorlet=$(realpath "$1")
# pyatspi comes with the system's Python, whatever else is on the path.
python=/usr/bin/python3
orca_log=${2:+$(realpath -m "$2")}

if [ "${VORLET_ATSPI_INSIDE:-}" != 1 ]; then
    for tool in Xvfb dbus-run-session unshare ip timeout "$python"; do
        command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
    done
    "$python" -c 'import pyatspi' 2>/dev/null || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }
    [ -x /usr/libexec/at-spi-bus-launcher ] || { echo "SKIP: at-spi2-core is not installed"; exit 77; }
    if [ -n "$orca_log" ]; then
        for tool in orca speech-dispatcher espeak-ng; do
            command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
        done
    fi
    # Root makes the network alone; anyone else maps to root in a user
    # namespace for it.
    share=(unshare -n)
    [ "$(id -u)" = 0 ] || share=(unshare -rn)
    VORLET_ATSPI_INSIDE=1 exec "${share[@]}" bash -c 'ip link set lo up && exec dbus-run-session -- bash "$0" "$@"' \
        "${BASH_SOURCE[0]}" "$vorlet" ${orca_log:+"$orca_log"}
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vorlet-atspi.XXXXXX")
pids=()
cleanup() {
    local pid
    [ ! -s "$work/speechd.pid" ] || pids+=("$(cat "$work/speechd.pid")")
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb writes the display number it picked once it is up.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for ((i = 0; i < 100; i++)); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=0 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus.log" 2>&1 &
pids+=($!)

if [ -n "$orca_log" ]; then
    mkdir -p "$work/home/.config/speech-dispatcher"
    # No sound card: espeak-ng speaks into the void, Orca logs what it said.
    cat >"$work/home/.config/speech-dispatcher/speechd.conf" <<EOF
AudioOutputMethod "libao"
DefaultModule espeak-ng
DefaultLanguage "ja"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
EOF
    echo "default_driver=null" >"$work/home/.libao"
    # A daemon of its own, ended with the run by the id it leaves.
    HOME=$work/home speech-dispatcher --spawn --timeout 10 --pid-file "$work/speechd.pid" \
        >"$work/speechd.log" 2>&1 || true
    HOME=$work/home orca --replace --debug-file="$work/orca-debug.txt" >"$work/orca.log" 2>&1 &
    orca_pid=$!
    pids+=("$orca_pid")
    # Its log is written in blocks, so it cannot tell when Orca is up:
    # Orca starts in about a second here.
    sleep 5
fi

mkdir "$work/program"
cp "$vorlet" "$work/program/vorlet"
(cd "$work/program" && exec ./vorlet) >"$work/vorlet.log" 2>&1 &
pids+=($!)

status=0
timeout 90 "$python" "$here/atspi_check.py" 5 || status=$?
if [ -n "$orca_log" ]; then
    # Time to speak; its log is whole once it has ended.
    sleep 3
    kill -TERM "$orca_pid" 2>/dev/null || true
    wait "$orca_pid" 2>/dev/null || true
    grep -E "SPEECH OUTPUT|SPEECH DISPATCHER: Speaking|(OBJECT EVENT|Dequeued) .*notification \|" \
        "$work/orca-debug.txt" >"$orca_log" 2>/dev/null || true
    echo "Orca's speech: $orca_log"
    if ! grep -q "SPEECH OUTPUT: 'notification " "$orca_log"; then
        echo "FAIL: Orca spoke no notification" >&2
        status=1
    fi
fi
if [ "$status" != 0 ]; then
    echo "--- vorlet's output"; cat "$work/vorlet.log"
fi
exit "$status"
