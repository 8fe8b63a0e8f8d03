#!/usr/bin/env bash
# desktop_run.sh VORLET UDPCATCH [SHOTS]
# The real program on its own virtual X display, driven with xdotool as a
# user would: a server and three clients fill the setup dialog, chat, and the
# server's countdown closes the room; then a server and a client alone, each
# ended by SIGTERM, with udpcatch standing in for the other side of the wire.
# Screenshots go to $VORLET_SHOTS, else SHOTS, else the temporary folder.
# Exits 77 (skipped) when Xvfb or xdotool is not installed.
set -euo pipefail

vorlet=$(realpath "$1")
udpcatch=$(realpath "$2")
shots=${VORLET_SHOTS:-${3:-}}

for tool in Xvfb xdotool xdpyinfo import identify; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed (scripts/test installs it)"
        exit 77
    fi
done
for tool in iconv od fc-list timeout; do
    command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is missing" >&2; exit 1; }
done

# A free port group, from group 5 on: one whose lock no other test run holds
# (the lock lasts as long as this script) and whose six ports udpcatch can
# bind, so no program on the machine holds them.
command -v flock >/dev/null 2>&1 || { echo "FAIL: flock is missing" >&2; exit 1; }
group=
why=()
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
    echo "SKIP: no free port group ($(IFS=';'; echo "${why[*]}"))"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vorlet-desktop.XXXXXX")
[ -n "$shots" ] || shots=$work/shots
mkdir -p "$shots"
shots=$(realpath "$shots")

pids=()
xvfb_pid=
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
    [ -z "$xvfb_pid" ] || stop_pid "$xvfb_pid"
    if [ "$failed" -eq 0 ]; then
        rm -rf "$work"
    else
        echo "kept for inspection: $work" >&2
    fi
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    local f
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

# Japanese glyphs need a font that has them, or every caption is boxes.
if [ -z "$(fc-list :lang=ja family)" ]; then
    fail "fontconfig finds no Japanese font (fc-list :lang=ja is empty); install fonts-noto-cjk"
fi

# The display ------------------------------------------------------------------

# The server picks a free display number itself and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
until_true 15 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY
until_true 15 xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 || fail "display $DISPLAY does not answer"
step "Xvfb on $DISPLAY"

# The program sees a plain X desktop, whatever the caller's session is.
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_FONT_DPI
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Helpers ----------------------------------------------------------------------

# The cp932 bytes of a UTF-8 text, as "83 54 81 5B".
hex() {
    printf '%s' "$1" | iconv -f UTF-8 -t CP932 | od -An -v -tx1 | tr -s ' \n' '  ' \
        | sed 's/^ //; s/ $//' | tr a-f A-F
}

# A chat log's records as the program writes them, from UTF-8 texts.
records() {
    local text
    for text in "$@"; do printf '"%s"\r\n' "$text"; done | iconv -f UTF-8 -t CP932
}

# A saved file with every leading "hh:mm:ss>" of a record made "TT>".
untimed() {
    LC_ALL=C sed -E 's/^"[0-9]{2}:[0-9]{2}:[0-9]{2}>/"TT>/' "$1"
}

# new_folder NAME: a program folder holding a copy of the program.
new_folder() {
    mkdir "$work/$1"
    cp "$vorlet" "$work/$1/vorlet"
}

# start_program FOLDER: runs that folder's copy; its PID lands in $started.
start_program() {
    (cd "$1" && exec ./vorlet) >"$1/out.txt" 2>&1 &
    started=$!
    pids+=("$started")
}

# window_of PID PATTERN: the visible window of that process whose caption
# matches the pattern, in $window.
window_of() {
    window=$(xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n1)
    [ -n "$window" ]
}

wait_window() {
    until_true "$3" window_of "$1" "$2" || fail "no window \"$2\" of process $1"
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

# geometry_is WINDOW WxH+X+Y: the client area's place and size on the screen.
# With no window manager there is no frame: the client area stands at 0,0.
geometry_is() {
    local geometry
    geometry=$(xdotool getwindowgeometry --shell "$1" \
        | awk -F= '{ v[$1] = $2 } END { printf "%sx%s+%s+%s", v["WIDTH"], v["HEIGHT"], v["X"], v["Y"] }')
    [ "$geometry" = "$2" ] || fail "window $1 is $geometry, not $2"
}
geometry_is_quiet() { (geometry_is "$@") >/dev/null 2>&1; }

# Clicks at a place in a window, given in pixels from its top-left corner.
click_at() {
    xdotool windowraise "$1"
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

# shot WINDOW NAME: a screenshot of that window alone. A window that another
# one covers at that moment comes out black: raise it and take it again.
shot() {
    local colours _
    for _ in 1 2 3; do
        xdotool windowraise "$1"
        sleep 0.3 # the raised window repaints
        # import waits for ever on a window that has gone.
        timeout 10 import -window "$1" "$shots/$2.png" || fail "no screenshot $2"
        colours=$(identify -format %k "$shots/$2.png" 2>/dev/null || echo 0)
        [ "$colours" -le 2 ] || return 0
    done
    fail "screenshot $2 stays blank"
}

# Types a text where the focus is. A character that the keymap lacks is bound
# to a spare key for the moment of its press; the program must read the new
# keymap before the binding goes, so such texts go slowly.
type_text() {
    local delay=20
    LC_ALL=C grep -q '[^ -~]' <<<"$1" && delay=100
    xdotool type --delay "$delay" -- "$1"
}

# Places in the setup dialog, in pixels (twips / 15): each centre or, for the
# option buttons, their round indicator.
setup_address=(232 17)
setup_name=(232 41)
setup_id_x=30   # Option1(i) at y = 30 + 16 i
setup_id_y=30
setup_group_x=22 # Option2(k) at y = 120 + 16 k
setup_group_y=120
# The chat window's input box Text1.
chat_input=(400 9)

# fill_setup_by_mouse PID ID ADDRESS NAME SHOT: clicks the boxes and the
# buttons; an empty address is filled by a double-click (the local address).
fill_setup_by_mouse() {
    local pid=$1 id=$2 address=$3 name=$4
    wait_window "$pid" '^名前決定$' 20
    local dialog=$window
    if [ -n "$address" ]; then
        click_at "$dialog" "${setup_address[@]}"
        type_text "$address"
    else
        xdotool windowraise "$dialog"
        xdotool mousemove --window "$dialog" "${setup_address[@]}" click --repeat 2 --delay 80 1
    fi
    click_at "$dialog" "${setup_name[@]}"
    type_text "$name"
    click_at "$dialog" "$setup_id_x" $((setup_id_y + 16 * id))
    click_at "$dialog" "$setup_group_x" $((setup_group_y + 16 * group))
    shot "$dialog" "$5"
    xdotool key Return
}

# fill_setup_by_keys PID ID ADDRESS NAME SHOT: the keyboard alone, in the
# dialog's Tab order: ID buttons, address, name, start button, group buttons.
fill_setup_by_keys() {
    local pid=$1 id=$2 address=$3 name=$4 i
    wait_window "$pid" '^名前決定$' 20
    local dialog=$window
    xdotool windowfocus --sync "$dialog"
    for ((i = 0; i < id; i++)); do xdotool key Down; done
    xdotool key Tab
    type_text "$address"
    xdotool key Tab
    type_text "$name"
    xdotool key Tab Tab
    for ((i = 0; i < group; i++)); do xdotool key Down; done
    shot "$dialog" "$5"
    xdotool key Return
}

# check_settings FOLDER ADDRESS ID NAME: iplist.txt holds the four choices.
check_settings() {
    local expected
    expected=$(records "$2" | od -An -v -tx1)
    expected+=$(printf '%s\r\n%s\r\n' "$3" "$group" | od -An -v -tx1)
    expected+=$(records "$4" | od -An -v -tx1)
    [ "$(od -An -v -tx1 "$1/iplist.txt" | tr -d ' \n')" = "$(printf '%s' "$expected" | tr -d ' \n')" ] \
        || fail "$1/iplist.txt does not hold \"$2\", $3, $group, \"$4\": $(od -An -c "$1/iplist.txt")"
}

# type_line WINDOW TEXT: clicks the input box, types the text and sends it.
# Types a line into a chat window's input box, adds a phrase by its key when
# one is given, and sends it.
type_line() {
    click_at "$1" "${chat_input[@]}"
    type_text "$2"
    if [ -n "${3:-}" ]; then
        sleep 0.2 # the typed keys, and their Shift, are through
        xdotool key "$3"
    fi
    xdotool key Return
}

# The texts of the room --------------------------------------------------------

wave=$'\xef\xbd\x9e' # U+FF5E FULLWIDTH TILDE, cp932 81 60
countdown=(
    "警告（笑）！　なんちゃって爆弾が適用されました。あと５秒で爆破されます。"
    "　　　　　　　　５！"
    "　　　　　　　　４っ♪"
    "　　　　　　　　３？"
    "　　　　　　　　２"
    "　　　１だぜ！？　どう！？"
    "　な${wave}んちゃって・・・どーん！"
)
server_down="サーバはダウンしました。"
server_active="TT>サーバはアクティブです。"
arrived() { printf 'TT>%sが入室しました。' "$1"; }

server_name="Hoshi"
names=("" "ネコ" "Alice" "Bob")
chat_text="こんにちは、みなさん >_<"
chat_line="${names[1]}>$chat_text"

# A server and three clients ---------------------------------------------------

step "server and three clients in group $group"
for k in 0 1 2 3; do new_folder "p$k"; done

start_program "$work/p0"
server=$started
fill_setup_by_mouse "$server" 0 "" "$server_name" setup-server
wait_window "$server" " ID=0 PortID=$group\$" 10
server_window=$window
geometry_is "$server_window" 792x73+0+0
server_address=$(xdotool getwindowname "$server_window" | sed -E 's/.* IP=([^ ]*) ID=.*/\1/')
[ -n "$server_address" ] || fail "the server's caption names no address"
check_settings "$work/p0" "$server_address" 0 "$server_name"

clients=("")
client_windows=("")
for k in 1 2 3; do
    start_program "$work/p$k"
    clients+=("$started")
    fill_setup_by_mouse "$started" "$k" 127.0.0.1 "${names[k]}" "setup-client$k"
    wait_window "$started" " ID=$k PortID=$group\$" 10
    client_windows+=("$window")
    # Docked at the top-left corner, 12000 x 1500 twips with the frame.
    geometry_is "$window" 792x73+0+0
    check_settings "$work/p$k" 127.0.0.1 "$k" "${names[k]}"
    # The first keep-alive leaves a second after the start: wait for it to be
    # announced, so that each client hears the arrivals after its own only.
    sleep 1.5
done
for pid in "$server" "${clients[@]:1}"; do running "$pid" || fail "process $pid ended early"; done

step "client 1 sends a line"
type_line "${client_windows[1]}" "$chat_text"
sleep 1 # the line crosses the room; no window shows a sign of it to poll
for k in 1 2 3; do shot "${client_windows[k]}" "chat-client$k"; done
shot "$server_window" chat-server

step "client 2 unfolds its phrase buttons"
click_at "${client_windows[2]}" "${chat_input[@]}"
xdotool key alt+h
until_true 5 geometry_is_quiet "${client_windows[2]}" 792x220+0+0 \
    || geometry_is "${client_windows[2]}" 792x220+0+0 # 3700 twips high
shot "${client_windows[2]}" chat-client2-unfolded

step "F12 on the server: the countdown closes the room"
click_at "$server_window" "${chat_input[@]}"
xdotool key F12
sleep 3.4 # between the ticks that bring the windows forward
shot "$server_window" countdown-server
sleep 0.3
shot "${client_windows[3]}" countdown-client3
wait_exit "$server" 10 "the server"
for k in 1 2 3; do wait_exit "${clients[k]}" 5 "client $k"; done

# xdotool may drop a typed Japanese character when the machine is busy: the
# room must carry the line client 1 really sent, whatever it holds.
sent=$(iconv -f CP932 -t UTF-8 "$work/p1/chatlog.txt" | tr -d '\r' | grep -m1 "^\"${names[1]}>" | sed 's/^"//; s/"$//') \
    || fail "client 1's own line is not in its chatlog.txt"
[ "$sent" = "$chat_line" ] || echo "note: xdotool typed \"$sent\" for \"$chat_line\"" >&2
chat_line=$sent

# The server's log: the arrivals, the line, the countdown, step 6 the newest.
records "$(arrived "${names[1]}")" "$(arrived "${names[2]}")" "$(arrived "${names[3]}")" \
    "$chat_line" "${countdown[@]}" >"$work/expected-p0"
untimed "$work/p0/chatlog.txt" >"$work/saved-p0"
cmp -s "$work/expected-p0" "$work/saved-p0" \
    || fail "the server's chatlog.txt is not as expected: $(iconv -f CP932 -t UTF-8 "$work/p0/chatlog.txt")"

# A client's log: its notices in either order (the server's keep-alive and the
# arrival notice race), then the line and the countdown, no shutdown message.
# Each client hears the arrivals from its own on.
for k in 1 2 3; do
    notices=("$server_active")
    for ((j = k; j <= 3; j++)); do notices+=("$(arrived "${names[j]}")"); done
    records "${notices[@]}" | LC_ALL=C sort >"$work/expected-head-p$k"
    records "$chat_line" "${countdown[@]}" >"$work/expected-tail-p$k"
    untimed "$work/p$k/chatlog.txt" >"$work/saved-p$k"
    lines=$(wc -l <"$work/saved-p$k")
    head -n $((lines - 8)) "$work/saved-p$k" | LC_ALL=C sort >"$work/saved-head-p$k"
    tail -n 8 "$work/saved-p$k" >"$work/saved-tail-p$k"
    if ! cmp -s "$work/expected-head-p$k" "$work/saved-head-p$k" \
        || ! cmp -s "$work/expected-tail-p$k" "$work/saved-tail-p$k"; then
        fail "client $k's chatlog.txt is not as expected: $(iconv -f CP932 -t UTF-8 "$work/p$k/chatlog.txt")"
    fi
done
step "all four ended; their logs hold the line and the countdown"

# Ended by a signal ------------------------------------------------------------

# catch SECONDS FILE PORT...: udpcatch in the background, bound when it returns.
catch() {
    local seconds=$1 file=$2
    shift 2
    "$udpcatch" "$seconds" "$@" >"$file" 2>&1 &
    catcher=$!
    pids+=("$catcher")
    until_true 10 grep -qx ready "$file" || fail "udpcatch did not bind $*: $(cat "$file")"
}

# count FILE PORT TEXT: how many datagrams of that text reached the port.
count() {
    grep -cx "$2 $(hex "$3")" "$1" || true
}

step "a server alone, ended by SIGTERM"
new_folder s
catch 30 "$work/wire-s" "${client_ports[@]}"
start_program "$work/s"
server=$started
fill_setup_by_keys "$server" 0 127.0.0.1 "$server_name" setup-server-keys
wait_window "$server" " ID=0 PortID=$group\$" 10
window_s=$window
check_settings "$work/s" 127.0.0.1 0 "$server_name"
alone_line="$server_name>alone"
type_line "$window_s" "alone"
for port in "${client_ports[@]}"; do
    until_true 5 test "$(count "$work/wire-s" "$port" "$alone_line")" -eq 1 \
        || fail "the server's line did not reach port $port once: $(cat "$work/wire-s")"
done
kill -TERM "$server"
wait_exit "$server" 5 "the server after SIGTERM"
sleep 0.3 # the last datagrams reach udpcatch
for port in "${client_ports[@]}"; do
    n=$(count "$work/wire-s" "$port" "$server_down")
    [ "$n" -eq 1 ] || fail "port $port got the server-down notice $n times: $(cat "$work/wire-s")"
done
# Nothing leaves after the notice: it is the last datagram on every port.
for port in "${client_ports[@]}"; do
    [ "$(grep "^$port " "$work/wire-s" | tail -n1)" = "$port $(hex "$server_down")" ] \
        || fail "port $port heard more after the server-down notice: $(cat "$work/wire-s")"
done
records "$alone_line" >"$work/expected-s"
cmp -s "$work/expected-s" "$work/s/chatlog.txt" \
    || fail "the server's chatlog.txt after SIGTERM: $(od -An -c "$work/s/chatlog.txt" 2>&1)"
stop_pid "$catcher"

step "a client alone, ended by SIGTERM"
new_folder c
catch 30 "$work/wire-c" "${server_ports[0]}"
start_program "$work/c"
client=$started
fill_setup_by_keys "$client" 1 127.0.0.1 "${names[1]}" setup-client-keys
wait_window "$client" " ID=1 PortID=$group\$" 10
window_c=$window
check_settings "$work/c" 127.0.0.1 1 "${names[1]}"
alone_line="${names[1]}>alone"
type_line "$window_c" "alone"
until_true 5 test "$(count "$work/wire-c" "${server_ports[0]}" "$alone_line")" -eq 1 \
    || fail "the client's line did not reach the server's port: $(cat "$work/wire-c")"
shot "$window_c" chat-client-alone
kill -TERM "$client"
wait_exit "$client" 5 "the client after SIGTERM"
sleep 0.3
leave="out${names[1]}>1"
n=$(count "$work/wire-c" "${server_ports[0]}" "$leave")
[ "$n" -eq 1 ] || fail "the leave notice reached the server's port $n times: $(cat "$work/wire-c")"
[ "$(tail -n1 "$work/wire-c")" = "${server_ports[0]} $(hex "$leave")" ] \
    || fail "the server's port heard more after the leave notice: $(cat "$work/wire-c")"
records "$alone_line" >"$work/expected-c"
cmp -s "$work/expected-c" "$work/c/chatlog.txt" \
    || fail "the client's chatlog.txt after SIGTERM: $(od -An -c "$work/c/chatlog.txt" 2>&1)"
stop_pid "$catcher"

failed=0
step "screenshots in $shots"
echo "desktop run passed"
