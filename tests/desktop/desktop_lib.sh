# Sourced by the desktop runs: the display, the window manager, the port
# group and the tools they share. The caller sets desktop, udpcatch and
# shots (may be empty), and runs under set -euo pipefail.

# skip WHY: the run cannot be made here; inside a compositor the run
# outside is told so.
skip() {
    echo "SKIP: $*"
    [ -z "${VORLET_INNER_STATUS:-}" ] || echo 77 >"$VORLET_INNER_STATUS"
    exit 77
}

# need_tools TOOL...: skips the run when one is not installed; fails when a
# tool every run needs is missing.
need_tools() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            skip "$tool is not installed (scripts/test installs it)"
        fi
    done
    for tool in iconv od fc-list timeout flock; do
        command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is missing" >&2; exit 1; }
    done
}

# A free port group, from group 5 on: one whose lock no other test run holds
# (the lock lasts as long as this script) and whose six ports udpcatch can
# bind, so no program on the machine holds them. Sets group, server_ports
# and client_ports.
pick_group() {
    local candidate lock why=()
    group=
    for candidate in 5 6 7 8 9 0 1 2 3 4; do
        lock=/tmp/vorlet-group-$candidate.lock
        { exec {group_lock}>>"$lock" || exec {group_lock}<"$lock"; } 2>/dev/null || group_lock=
        if [ -n "$group_lock" ] && ! flock -n "$group_lock"; then
            why+=("group $candidate is in use by another test run")
            exec {group_lock}>&-
            continue
        fi
        server_ports=($((candidate * 1000 + 728)) $((candidate * 1000 + 729)) $((candidate * 1000 + 730)))
        client_ports=($((candidate * 1000 + 126)) $((candidate * 1000 + 127)) $((candidate * 1000 + 128)))
        if timeout 10 "$udpcatch" 0.001 "${server_ports[@]}" "${client_ports[@]}" >/dev/null 2>&1; then
            group=$candidate
            break
        fi
        why+=("group $candidate: some of UDP ports ${server_ports[*]} ${client_ports[*]} are in use")
        [ -z "$group_lock" ] || exec {group_lock}>&-
    done
    if [ -z "$group" ]; then
        skip "no free port group ($(IFS=';'; echo "${why[*]}"))"
    fi
}

pids=()
xvfb_pid=
wm_pid=
bus_pid=
failed=1

stop_pid() {
    local pid=$1 i
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return 0; }
    kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < 30; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

cleanup() {
    local pid
    for pid in "${pids[@]}"; do stop_pid "$pid"; done
    [ -z "$wm_pid" ] || stop_pid "$wm_pid"
    if [ -n "$bus_pid" ]; then
        # Services the bus started for the window manager outlive it.
        for pid in $(ps -o pid= --ppid "$bus_pid" 2>/dev/null); do stop_pid "$pid"; done
        stop_pid "$bus_pid"
    fi
    [ -z "$xvfb_pid" ] || stop_pid "$xvfb_pid"
    [ -z "${VORLET_INNER_STATUS:-}" ] || echo "$failed" >"$VORLET_INNER_STATUS"
    if [ "$failed" -eq 0 ]; then
        rm -rf "$work"
    else
        echo "kept for inspection: $work" >&2
    fi
}

fail() {
    echo "FAIL: $*" >&2
    local f
    # What the screen showed then.
    [ -z "${DISPLAY:-}" ] || timeout 10 import -window root "$work/failed.png" 2>/dev/null || true
    for f in "$work"/*/out.txt; do
        [ -s "$f" ] || continue
        echo "--- ${f#"$work"/}" >&2
        cat "$f" >&2
    done
    exit 1
}

step() { echo "== $*"; }

# until DEADLINE_SECONDS COMMAND...: polls the command every 0.1 s.
until_true() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

running() { kill -0 "$1" 2>/dev/null; }
gone() { ! running "$1"; }

# wait_exit PID SECONDS NAME: the process ends, and ends well.
wait_exit() {
    until_true "$2" gone "$1" || fail "$3 (process $1) did not end"
    local status=0
    wait "$1" || status=$?
    [ "$status" -eq 0 ] || fail "$3 ended with status $status"
}

# make_work NAME: the run's temporary folder, kept when the run fails, and
# the screenshots' folder.
make_work() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    [ -n "$shots" ] || shots=$work/shots
    mkdir -p "$shots"
    shots=$(realpath "$shots")
    trap cleanup EXIT
}

check_japanese_font() {
    # Japanese glyphs need a font that has them, or every caption is boxes.
    if [ -z "$(fc-list :lang=ja family)" ]; then
        fail "fontconfig finds no Japanese font (fc-list :lang=ja is empty); install fonts-noto-cjk"
    fi
}

start_display() {
    # Inside a compositor the display is its XWayland, and the screen to take
    # pictures of is the Xvfb it is nested in.
    if [ -z "${VORLET_SCREEN:-}" ]; then
        # The server picks a free display number itself and writes it to fd 3.
        Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
        xvfb_pid=$!
        until_true 15 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
        DISPLAY=:$(head -n1 "$work/display")
        export DISPLAY
    fi
    until_true 15 xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 || fail "display $DISPLAY does not answer"
    step "X display $DISPLAY"

    # The program sees a plain X desktop, whatever the caller's session is.
    export QT_QPA_PLATFORM=xcb
    unset WAYLAND_DISPLAY QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_FONT_DPI
    export XDG_RUNTIME_DIR=$work/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    # The window manager keeps its settings and its session bus to this run.
    export XDG_CONFIG_HOME=$work/config
    mkdir "$XDG_CONFIG_HOME"
}

# own_display: an X server for one participant alone, which the run can take
# away from it and it alone; its display in $own_display, its process in
# $own_xvfb.
own_display() {
    rm -f "$work/own-display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/own-display" 2>"$work/own-xvfb.log" &
    own_xvfb=$!
    pids+=("$own_xvfb")
    until_true 15 test -s "$work/own-display" || fail "the second Xvfb did not start: $(cat "$work/own-xvfb.log")"
    own_display=:$(head -n1 "$work/own-display")
    until_true 15 xdpyinfo -display "$own_display" >/dev/null 2>&1 || fail "display $own_display does not answer"
}

# wm_running: a window manager has named its check window, and that window
# is there and names itself.
wm_check() {
    xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ { print $NF }'
}
wm_running() {
    local check
    check=$(wm_check)
    [ -n "$check" ] && [ "$(xprop -id "$check" -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null \
        | awk '/window id/ { print $NF }')" = "$check" ]
}

# start_bus: a session bus of the run's own, for the window manager.
start_bus() {
    dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus-address" 4>"$work/bus-pid"
    bus_pid=$(head -n1 "$work/bus-pid")
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus-address")
    export DBUS_SESSION_BUS_ADDRESS
}

# x11_wm: the window manager of $desktop, in the foreground.
x11_wm() {
    case $desktop in
    openbox) openbox --sm-disable ;;
    # xfconfd comes up on the bus when xfwm4 asks for its settings.
    xfwm4) xfwm4 --replace --compositor=off ;;
    mutter) mutter --x11 --replace --sm-disable ;;
    kwin) kwin_x11 --replace ;;
    esac
}

# wait_for_wm: waits for the window manager started as $wm_pid to manage
# the display.
wait_for_wm() {
    local attempt
    # One that ends before it manages the display, while the display still
    # answers, is started again: it met the display in a moment no run of the
    # program comes into, as another test run's server came or went.
    wm_up_or_ended() { wm_running || ! kill -0 "$wm_pid" 2>/dev/null; }
    for attempt in 1 2 3; do
        until_true 30 wm_up_or_ended || fail "$desktop did not start: $(cat "$work/wm.log")"
        wm_running && break
        [ "$attempt" -lt 3 ] && xdpyinfo >/dev/null 2>&1 || fail "$desktop did not start: $(cat "$work/wm.log")"
        echo "note: $desktop ended before it managed $DISPLAY: $(cat "$work/wm.log")" >&2
        wait "$wm_pid" 2>/dev/null || true
        x11_wm >>"$work/wm.log" 2>&1 &
        wm_pid=$!
    done
}

# UTF-8 to code page 932 as Windows writes it: iconv's table lacks the five
# characters Windows writes as the bytes 80, A0 and FD to FF, so they pass it
# as \x01 and a letter.
cp932() {
    LC_ALL=C sed 's/\xc2\x80/\x01a/g; s/\xef\xa3\xb0/\x01b/g; s/\xef\xa3\xb1/\x01c/g; s/\xef\xa3\xb2/\x01d/g; s/\xef\xa3\xb3/\x01e/g' \
        | iconv -f UTF-8 -t CP932 \
        | LC_ALL=C sed 's/\x01a/\x80/g; s/\x01b/\xa0/g; s/\x01c/\xfd/g; s/\x01d/\xfe/g; s/\x01e/\xff/g'
}

# The cp932 bytes of a UTF-8 text, as "83 54 81 5B".
hex() {
    printf '%s' "$1" | cp932 | od -An -v -tx1 | tr -s ' \n' '  ' \
        | sed 's/^ //; s/ $//' | tr a-f A-F
}

# A chat log's records as the program writes them, from UTF-8 texts.
records() {
    local text
    for text in "$@"; do printf '"%s"\r\n' "$text"; done | cp932
}

# A saved file with every leading "hh:mm:ss>" of a record made "TT>".
untimed() {
    LC_ALL=C sed -E 's/^"[0-9]{2}:[0-9]{2}:[0-9]{2}>/"TT>/' "$1"
}

# catch SECONDS FILE PORT...: udpcatch in the background, bound when it
# returns; what is written to file descriptor 7 it sends (see send_from).
catch() {
    local seconds=$1 file=$2
    shift 2
    rm -f "$work/to-catch"
    mkfifo "$work/to-catch"
    "$udpcatch" "$seconds" "$@" <"$work/to-catch" >"$file" 2>&1 &
    catcher=$!
    pids+=("$catcher")
    exec 7>"$work/to-catch"
    until_true 10 grep -qx ready "$file" || fail "udpcatch did not bind $*: $(cat "$file")"
}

# send_from PORT TO TEXT: the catcher sends the text's cp932 bytes from its
# port to another port here, as the participant at that port would, so that
# the sockets answering it stay aimed where they were.
send_from() {
    echo "$1 $2 $(hex "$3")" >&7
}

# count FILE PORT TEXT: how many datagrams of that text reached the port.
count() {
    grep -cx "$2 $(hex "$3")" "$1" || true
}
count_is() { [ "$(count "$1" "$2" "$3")" -eq "$4" ]; }

# The window the window manager calls active.
active_window() {
    xprop -root -notype _NET_ACTIVE_WINDOW | grep -o '0x[0-9a-f]*' | head -n1
}

is_active() { [ "$(active_window)" = "$(hex_id "$1")" ]; }

# focus_on WINDOW: gives it the keyboard focus as a user would.
focus_on() {
    if [ "$desktop" = none ]; then
        timeout 10 xdotool windowfocus --sync "$1" || fail "window $1 does not take the focus"
    else
        xdotool windowactivate "$1" 2>/dev/null || true
        until_true 5 is_active "$1" || fail "$desktop does not activate window $1"
    fi
}

hex_id() { printf '0x%x' "$1"; }

# The managed windows from the bottom up, as the window manager lists them.
stacking_list() {
    xprop -root -notype _NET_CLIENT_LIST_STACKING 2>/dev/null | sed -n 's/.*# //p' | tr -d ','
}

# wm_state_has WINDOW STATE: _NET_WM_STATE holds _NET_WM_STATE_STATE.
wm_state_has() {
    xprop -id "$1" -notype _NET_WM_STATE | grep -q "_NET_WM_STATE_$2\b"
}

# wants_attention WINDOW: it asks for attention, as the task bar sees it: the
# state, or the urgency bit (256) of its WM_HINTS.
wants_attention() {
    local flags
    wm_state_has "$1" DEMANDS_ATTENTION && return 0
    flags=$(xprop -id "$1" -f WM_HINTS 32c ' $0\n' WM_HINTS | awk '{ print $2 }')
    [ -n "$flags" ] && (((flags & 256) != 0))
}

# Types a text where the focus is. A character that the keymap lacks is bound
# to a spare key for the moment of its press; the program must read the new
# keymap before the binding goes, so such texts go slowly.
type_text() {
    local delay=20
    LC_ALL=C grep -q '[^ -~]' <<<"$1" && delay=100
    xdotool type --delay "$delay" -- "$1"
    # A window manager grabs its keys and buttons anew on each keymap change;
    # a click in between is lost.
    [ "$delay" -eq 20 ] || [ "$desktop" = none ] || sleep 0.5
}

# made_of TEXT CHARACTERS: every character of the text is one of those.
made_of() {
    local text=$1 i
    [ -n "$text" ] || return 1
    for ((i = 0; i < ${#text}; i++)); do
        [[ $2 == *"${text:i:1}"* ]] || return 1
    done
}
