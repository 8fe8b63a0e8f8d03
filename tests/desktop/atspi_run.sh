#!/usr/bin/env bash
# atspi_run.sh VORLET [ORCA_LOG]
# The real program on its own virtual X display and session bus, read and
# driven through AT-SPI alone by atspi_check.py: the setup dialog filled by
# the names of its boxes, the chat window's controls named, the list read as
# a list, an arrival and each line of a burst of three announced. With
# ORCA_LOG, the screen reader runs beside it (speech through speech-dispatcher
# and espeak-ng, no sound card needed), apart from any the user runs, and what
# it spoke goes to ORCA_LOG. The run has a network of its own, so it takes no
# port from anyone. Exits 77 (skipped) when a tool is missing.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
vorlet=$(realpath "$1")
# pyatspi comes with the system's Python, whatever else is on the path.
python=/usr/bin/python3
orca_log=${2:+$(realpath -m "$2")}

if [ "${VORLET_ATSPI_INSIDE:-}" != 1 ]; then
    for tool in Xvfb dbus-run-session unshare ip ps timeout "$python"; do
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
orca_keeper=
orca_pid=
# Ends the run's Orca, which writes out its log as it goes; one that does not
# go within five seconds is killed. Its keeper lasts as long as it does.
stop_orca() {
    local i
    [ -n "$orca_keeper" ] || return 0
    kill -TERM "$orca_pid" 2>/dev/null || true
    for ((i = 0; i < 50; i++)); do
        kill -0 "$orca_keeper" 2>/dev/null || break
        sleep 0.1
    done
    ! kill -0 "$orca_keeper" 2>/dev/null || kill -KILL "$orca_pid" 2>/dev/null || true
    wait "$orca_keeper" 2>/dev/null || true
    orca_keeper=
}
cleanup() {
    local pid
    stop_orca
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
    # A screen reader of its own, in a PID namespace with its own /proc: it
    # looks for other copies of itself by name, to end them (--replace) or to
    # refuse to start beside them, and there sees none, so the user's own
    # screen reader keeps speaking.
    own_pids=(unshare -p -f --mount-proc --kill-child)
    [ "$(id -u)" = 0 ] || own_pids=(unshare -r -p -f --mount-proc --kill-child)
    HOME=$work/home "${own_pids[@]}" orca --debug-file="$work/orca-debug.txt" >"$work/orca.log" 2>&1 &
    orca_keeper=$!
    # Orca is its namespace's first process, which takes signals from out
    # here by its own id alone (the keeper waits on it and takes none).
    for ((i = 0; i < 50; i++)); do
        orca_pid=$(ps -o pid= --ppid "$orca_keeper" 2>/dev/null | head -n1 | tr -d ' ')
        [ -z "$orca_pid" ] || break
        sleep 0.1
    done
    if [ -z "$orca_pid" ]; then
        echo "FAIL: Orca did not start" >&2
        cat "$work/orca.log" >&2
        exit 1
    fi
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
    stop_orca
    grep -E "SPEECH OUTPUT|SPEECH DISPATCHER: Speaking|(OBJECT EVENT|Dequeued) .*notification \|" \
        "$work/orca-debug.txt" >"$orca_log" 2>/dev/null || true
    echo "Orca's speech: $orca_log"
    if ! grep -q "SPEECH OUTPUT: 'notification " "$orca_log"; then
        echo "FAIL: Orca spoke no notification" >&2
        status=1
    fi
    # atspi_check.py's burst: every line in what Orca spoke.
    for line in '花子>一つ目' '花子>二つ目' '花子>三つ目'; do
        if ! grep -q "SPEECH OUTPUT: 'notification .*$line" "$orca_log"; then
            echo "FAIL: Orca never spoke $line" >&2
            status=1
        fi
    done
fi
if [ "$status" != 0 ]; then
    echo "--- vorlet's output"; cat "$work/vorlet.log"
fi
exit "$status"
