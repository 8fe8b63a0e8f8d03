#!/usr/bin/env bash
# desktop_run.sh VORLET UDPCATCH [SHOTS [DESKTOP]]
# The real program on its own virtual X display, driven with xdotool as a
# user would: a server and three clients fill the setup dialog, chat, and the
# server's countdown closes the room; then a server and a client alone, each
# ended by SIGTERM, with udpcatch standing in for the other side of the wire.
# The server alone is brought forward by a datagram while a terminal holds the
# focus, and asks for attention when minimised.
# DESKTOP is the window manager the display runs: none (the default),
# openbox, xfwm4, mutter or kwin on Xvfb; or mutter-wayland or kwin-wayland, a
# compositor nested in Xvfb, the run then going on inside it on its XWayland.
# Screenshots go to $VORLET_SHOTS, else SHOTS, else the temporary folder.
# Exits 77 (skipped) when a tool the run needs is not installed.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/desktop_lib.sh"

vorlet=$(realpath "$1")
udpcatch=$(realpath "$2")
shots=${VORLET_SHOTS:-${3:-}}
desktop=${4:-none}

# What the window rules give. The client area folded and unfolded, in pixels:
folded_client=792x73
unfolded_client=792x246

needed=(Xvfb xdotool xdpyinfo xprop xwininfo import identify xterm)
case $desktop in
none) ;;
openbox) needed+=(openbox dbus-daemon) ;;
xfwm4) needed+=(xfwm4 dbus-daemon) ;;
mutter) needed+=(mutter dbus-daemon) ;;
kwin) needed+=(kwin_x11 dbus-daemon) ;;
mutter-wayland) needed+=(mutter Xwayland dbus-daemon) ;;
kwin-wayland) needed+=(kwin_wayland Xwayland dbus-daemon) ;;
*)
    echo "FAIL: no desktop \"$desktop\" (none, openbox, xfwm4, mutter, kwin, mutter-wayland, kwin-wayland)" >&2
    exit 1
    ;;
esac
need_tools "${needed[@]}"
pick_group

make_work vorlet-desktop
check_japanese_font

# The display ------------------------------------------------------------------

start_display

if [ "$desktop" != none ] && [ -z "${VORLET_SCREEN:-}" ]; then
    inner_status=$work/inner-status
    start_bus
    case $desktop in
    openbox | xfwm4 | mutter | kwin) x11_wm ;;
    *-wayland)
        # This script again, inside the compositor; it tells how it ended.
        export VORLET_SCREEN=$DISPLAY VORLET_INNER_STATUS=$inner_status
        {
            echo '#!/bin/sh'
            printf 'exec bash %q %q %q %q %q >%q 2>&1\n' "${BASH_SOURCE[0]}" "$vorlet" "$udpcatch" "$shots" \
                "$desktop" "$work/inner.log"
        } >"$work/inner.sh"
        chmod +x "$work/inner.sh"
        case $desktop in
        mutter-wayland)
            MUTTER_DEBUG_DUMMY_MODE_SPECS=1280x1024 mutter --wayland --nested --sm-disable \
                --wayland-display "vorlet-$$" -- bash "$work/inner.sh"
            ;;
        kwin-wayland)
            # The installed binary may carry a file capability that a
            # container's bounding set lacks; a copy carries none.
            cp "$(command -v kwin_wayland)" "$work/kwin_wayland"
            "$work/kwin_wayland" --x11-display "$DISPLAY" --xwayland --width 1280 --height 1024 \
                --socket "vorlet-$$" --no-lockscreen --exit-with-session "$work/inner.sh"
            ;;
        esac
        ;;
    esac >"$work/wm.log" 2>&1 &
    wm_pid=$!
    if [[ $desktop == *-wayland ]]; then
        # The compositor's run is the whole test.
        wait "$wm_pid" || true
        wm_pid=
        cat "$work/inner.log" 2>/dev/null || true
        status=$(cat "$inner_status" 2>/dev/null || echo missing)
        if [ "$status" = 77 ]; then
            failed=0
            exit 77
        fi
        [ "$status" = 0 ] || fail "the run inside $desktop failed ($status): $(tail -n 20 "$work/wm.log")"
        failed=0
        exit 0
    fi
    wait_for_wm
    sleep 1 # it manages the windows that are there, and reads its settings
    step "$desktop manages $DISPLAY"
elif [ -n "${VORLET_SCREEN:-}" ]; then
    until_true 30 wm_running || fail "$desktop manages no X11 windows on $DISPLAY"
    step "$desktop manages $DISPLAY"
fi

# Helpers ----------------------------------------------------------------------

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
    # A search that meets a window as it goes can hang: it has its time, and the caller tries again.
    window=$(timeout 10 xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n1)
    [ -n "$window" ]
}

wait_window() {
    until_true "$3" window_of "$1" "$2" || fail "no window \"$2\" of process $1"
}

# client_geometry WINDOW: its client area on the screen, as WxH+X+Y.
client_geometry() {
    xwininfo -id "$1" | awk -F: '
        /Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 }
        /Width/ { w = $2 } /Height/ { h = $2 }
        END { gsub(/ /, "", x); gsub(/ /, "", y); gsub(/ /, "", w); gsub(/ /, "", h); printf "%sx%s+%s+%s", w, h, x, y }'
}

# frame_extents WINDOW: the frame's left, right, top and bottom, as the window
# manager tells them; 0 0 0 0 with none.
frame_extents() {
    local extents
    extents=$(xprop -id "$1" -notype _NET_FRAME_EXTENTS 2>/dev/null | awk -F' = ' '/=/ { print $2 }' | tr -d ' ')
    [ -n "$extents" ] || extents=0,0,0,0
    tr ',' ' ' <<<"$extents"
}

# geometry_is WINDOW WxH+X+Y: the client area's place and size on the screen.
geometry_is() {
    local geometry
    geometry=$(client_geometry "$1")
    [ "$geometry" = "$2" ] || fail "window $1 is $geometry, not $2"
}
geometry_is_quiet() { (geometry_is "$@") >/dev/null 2>&1; }

# placed_is WINDOW WxH X Y: the client area has that size and the outer frame
# its top-left corner at X, Y; waits for the window manager to settle.
placed_is() {
    local left right top bottom
    read -r left right top bottom < <(frame_extents "$1")
    until_true 5 geometry_is_quiet "$1" "$2+$(($3 + left))+$(($4 + top))" \
        || geometry_is "$1" "$2+$(($3 + left))+$(($4 + top))"
}
docked_is() { placed_is "$1" "$2" 0 0; }

# centred_now WINDOW: the outer frame's centre on the centre of the screen's
# free area, within a pixel; says where it is when not.
centred_now() {
    local left right top bottom w h x y area ax ay aw ah
    read -r left right top bottom < <(frame_extents "$1")
    IFS='x+' read -r w h x y <<<"$(client_geometry "$1")"
    area=$(xprop -root -notype _NET_WORKAREA 2>/dev/null | awk -F' = ' '/=/ { print $2 }' | tr -d ' ')
    [ -n "$area" ] || area=0,0,$(xdpyinfo | awk '/dimensions:/ { sub("x", ",", $2); print $2 }')
    IFS=, read -r ax ay aw ah _ <<<"$area"
    local dx=$((2 * (x - left) + w + left + right - 2 * ax - aw))
    local dy=$((2 * (y - top) + h + top + bottom - 2 * ay - ah))
    centred_where="$w x $h at $x, $y, frame $left $right $top $bottom, in $ax,$ay,$aw,$ah"
    ((dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2))
}

# centred_is WINDOW: centred within two seconds (a frame added after mapping
# makes the dialog centre itself again once it has settled).
centred_is() {
    until_true 2 centred_now "$1" || fail "window $1 ($centred_where) is not centred"
}

# bring_up WINDOW: on top of the others, as a user brings a window forward
# through the task bar; a window manager may ignore a program's raise.
# Another participant's window may come forward over it meanwhile, as each
# tick of the countdown brings all of them forward: the user asks again, and
# a window that stays below through every request fails the run.
bring_up() {
    local try
    for try in 1 2 3 4; do
        # A window the countdown has just closed is raised no more.
        xdotool windowraise "$1" 2>/dev/null || return 0
        [ "$desktop" != none ] || return 0
        # Some honour the raise, others the activation alone.
        xdotool windowactivate "$1" 2>/dev/null || true
        until_true 2 on_top "$1" "" && return 0
        running_window "$1" || return 0
    done
    fail "$desktop keeps window $1 below another (stacking, bottom to top: $(stacking_list))"
}

# running_window WINDOW: the window is still there.
running_window() { xwininfo -id "$1" >/dev/null 2>&1; }

# Clicks at a place in a window, given in pixels from its top-left corner.
click_at() {
    bring_up "$1"
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

# shot WINDOW NAME: a screenshot of that window alone. A window that another
# one covers at that moment comes out black: raise it and take it again.
shot() {
    local colours _
    if [ -n "${VORLET_SCREEN:-}" ]; then
        # XWayland's windows cannot be read back; the compositor's screen can.
        bring_up "$1"
        sleep 0.3
        shot_screen "$2"
        return 0
    fi
    # A window manager may let a raise wait behind its own focus rules.
    for _ in 1 2 3 4 5 6; do
        bring_up "$1"
        sleep 0.3 # the raised window repaints
        # import waits for ever on a window that has gone; one the countdown
        # has closed meanwhile leaves no picture.
        if ! timeout 10 import -window "$1" "$shots/$2.png"; then
            running_window "$1" || { echo "note: window $1 closed before screenshot $2" >&2; return 0; }
            fail "no screenshot $2"
        fi
        colours=$(identify -format %k "$shots/$2.png" 2>/dev/null || echo 0)
        [ "$colours" -le 2 ] || return 0
    done
    fail "screenshot $2 stays blank"
}

# shot_screen NAME: the whole screen, frames and all.
shot_screen() {
    DISPLAY=${VORLET_SCREEN:-$DISPLAY} timeout 10 import -window root "$shots/$1.png" || fail "no screenshot $1"
}

# on_top WINDOW OTHER: no client window stands above WINDOW; with no window
# manager, it stands above OTHER.
on_top() {
    if [ "$desktop" = none ]; then
        # xwininfo lists the root's children from the top down.
        xwininfo -root -children | awk -v a="$(hex_id "$1")" -v b="$(hex_id "$2")" '
            $1 == a { print "above"; exit } $1 == b { print "below"; exit }' | grep -qx above
    else
        local stacking managed
        stacking=$(stacking_list)
        if [ -z "$stacking" ]; then
            # A window manager that keeps no stacking list: a window alone is on top.
            managed=$(xprop -root -notype _NET_CLIENT_LIST 2>/dev/null | sed -n 's/.*# //p' | tr -d ',')
            [ "$(wc -w <<<"$managed")" -le 1 ]
            return
        fi
        [ "$(awk '{ print $NF }' <<<"$stacking")" = "$(hex_id "$1")" ]
    fi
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
    centred_is "$dialog"
    if [ -n "$address" ]; then
        click_at "$dialog" "${setup_address[@]}"
        type_text "$address"
    else
        bring_up "$dialog"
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
    focus_on "$dialog"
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
# xdotool may drop or change a typed Japanese character on a busy machine
# (the program reads the keymap it rebinds too late): a name made of the
# typed characters is taken, said, and left in $typed_name for what follows.
check_settings() {
    local stored name
    typed_name=$4
    stored=$(records "$2" | od -An -v -tx1)
    stored+=$(printf '%s\r\n%s\r\n' "$3" "$group" | od -An -v -tx1)
    name=$(tail -n1 "$1/iplist.txt" | iconv -f CP932 -t UTF-8 | tr -d '\r' | sed 's/^"//; s/"$//') || name=
    if [ "$name" != "$4" ] && LC_ALL=C.UTF-8 made_of "$name" "$4"; then
        echo "note: xdotool typed \"$name\" for \"$4\"" >&2
        typed_name=$name
    fi
    stored+=$(records "$typed_name" | od -An -v -tx1)
    [ "$(od -An -v -tx1 "$1/iplist.txt" | tr -d ' \n')" = "$(printf '%s' "$stored" | tr -d ' \n')" ] \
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
docked_is "$server_window" "$folded_client"
server_address=$(xdotool getwindowname "$server_window" | sed -E 's/.* IP=([^ ]*) ID=.*/\1/')
[ -n "$server_address" ] || fail "the server's caption names no address"
check_settings "$work/p0" "$server_address" 0 "$server_name"
server_name=$typed_name

clients=("")
client_windows=("")
for k in 1 2 3; do
    start_program "$work/p$k"
    clients+=("$started")
    fill_setup_by_mouse "$started" "$k" 127.0.0.1 "${names[k]}" "setup-client$k"
    wait_window "$started" " ID=$k PortID=$group\$" 10
    client_windows+=("$window")
    # Docked at the top-left corner, 12000 x 1500 twips with the frame.
    docked_is "$window" "$folded_client"
    check_settings "$work/p$k" 127.0.0.1 "$k" "${names[k]}"
    names[k]=$typed_name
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

step "client 2 folds and unfolds: Alt+Shift+H, Alt+H, a move, F5"
click_at "${client_windows[2]}" "${chat_input[@]}"
# Shift held with an access key changes nothing.
xdotool key alt+shift+h
docked_is "${client_windows[2]}" "$unfolded_client" # 4100 twips high, in its place
shot "${client_windows[2]}" chat-client2-unfolded
shot_screen "unfolded-$desktop"
xdotool key alt+h
docked_is "${client_windows[2]}" "$folded_client"
# A move alone runs no rule; the unfolded window keeps its new place, and F5
# folds and docks it.
docked_at=$(client_geometry "${client_windows[2]}")
xdotool windowmove --sync "${client_windows[2]}" 200 300
moved() { [ "$(client_geometry "${client_windows[2]}")" != "$docked_at" ]; }
until_true 5 moved || fail "window ${client_windows[2]} did not move from $docked_at"
# Window managers differ on which corner a move names; where it went is the
# place to keep.
moved_to=$(client_geometry "${client_windows[2]}")
moved_to=${moved_to#*+}
geometry_is "${client_windows[2]}" "$folded_client+$moved_to"
click_at "${client_windows[2]}" "${chat_input[@]}"
xdotool key alt+h
until_true 5 geometry_is_quiet "${client_windows[2]}" "$unfolded_client+$moved_to" \
    || geometry_is "${client_windows[2]}" "$unfolded_client+$moved_to"
xdotool key F5
docked_is "${client_windows[2]}" "$folded_client"

# The phrases join the line in the order of the keys.
room_lines=("$chat_line")
step "client 3 sends phrases by their access keys, the first with Shift held"
click_at "${client_windows[3]}" "${chat_input[@]}"
# X11 gives Alt+Shift+1 as Alt and "!": the key under it is what counts.
xdotool key alt+shift+1
sleep 0.03
xdotool key Return
type_text a
xdotool key alt+2
type_text b
xdotool key Return
room_lines+=("${names[3]}> （笑）" "${names[3]}>a （爆）b")
sleep 1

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
room_lines[0]=$chat_line
records "$(arrived "${names[1]}")" "$(arrived "${names[2]}")" "$(arrived "${names[3]}")" \
    "${room_lines[@]}" "${countdown[@]}" >"$work/expected-p0"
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
    records "${room_lines[@]}" "${countdown[@]}" >"$work/expected-tail-p$k"
    untimed "$work/p$k/chatlog.txt" >"$work/saved-p$k"
    lines=$(wc -l <"$work/saved-p$k")
    tail_lines=$((${#room_lines[@]} + ${#countdown[@]}))
    head -n $((lines - tail_lines)) "$work/saved-p$k" | LC_ALL=C sort >"$work/saved-head-p$k"
    tail -n "$tail_lines" "$work/saved-p$k" >"$work/saved-tail-p$k"
    if ! cmp -s "$work/expected-head-p$k" "$work/saved-head-p$k" \
        || ! cmp -s "$work/expected-tail-p$k" "$work/saved-tail-p$k"; then
        fail "client $k's chatlog.txt is not as expected: $(iconv -f CP932 -t UTF-8 "$work/p$k/chatlog.txt")"
    fi
done
step "all four ended; their logs hold the line and the countdown"

# Ended by a signal ------------------------------------------------------------

step "a server alone, ended by SIGTERM"
new_folder s
catch 60 "$work/wire-s" "${client_ports[@]}"
start_program "$work/s"
server=$started
fill_setup_by_keys "$server" 0 127.0.0.1 "$server_name" setup-server-keys
wait_window "$server" " ID=0 PortID=$group\$" 10
window_s=$window
check_settings "$work/s" 127.0.0.1 0 "$server_name"
server_name=$typed_name

step "a line arrives while a terminal holds the focus"
xterm -T vorlet-terminal -geometry 100x12+40+20 -e sh -c "exec cat >'$work/typed'" >"$work/xterm.log" 2>&1 &
terminal_pid=$!
pids+=("$terminal_pid")
terminal_up() {
    terminal=$(timeout 10 xdotool search --onlyvisible --name '^vorlet-terminal$' 2>/dev/null | head -n1)
    [ -n "$terminal" ]
}
until_true 10 terminal_up || fail "the terminal did not come up: $(cat "$work/xterm.log")"
focus_on "$terminal"
[ "$desktop" != none ] || xdotool windowraise "$terminal"
until_true 5 on_top "$terminal" "$window_s" || fail "the terminal does not stand above the chat window"
type_text "before-"
arrival="Sora>ssage-arrives-0123456789"
send_from "${client_ports[0]}" "${server_ports[0]}" "$arrival"
until_true 5 on_top "$window_s" "$terminal" || fail "the chat window did not come forward on an arrival"
type_text "after"
xdotool key Return
until_true 5 grep -qx "before-after" "$work/typed" \
    || fail "the terminal got \"$(cat "$work/typed")\" of the keys typed into it"
shot_screen "popup-$desktop"
sleep 0.5 # a refused raise would ask for attention by now
if [ "$desktop" != none ]; then
    ! wants_attention "$window_s" || fail "the chat window asks for attention though it came forward"
fi
# With no window manager a click gives no focus: it is given back as a
# window manager would on the click that follows.
[ "$desktop" != none ] || xdotool windowfocus --sync "$window_s"

alone_line="$server_name>alone"
type_line "$window_s" "alone"
for port in "${client_ports[@]}"; do
    until_true 5 count_is "$work/wire-s" "$port" "$alone_line" 1 \
        || fail "the server's line did not reach port $port once: $(cat "$work/wire-s")"
done
server_lines=("$arrival" "$alone_line")

# Only a window manager minimises.
if [ "$desktop" != none ]; then
    step "a line arrives while the window is minimised"
    xdotool windowminimize --sync "$window_s"
    until_true 5 wm_state_has "$window_s" HIDDEN || fail "$desktop did not minimise the chat window"
    # The user works in the terminal meanwhile; the focused window could not
    # ask for attention.
    focus_on "$terminal"
    send_from "${client_ports[0]}" "${server_ports[0]}" "Sora>minimised"
    until_true 5 wants_attention "$window_s" || fail "the minimised chat window does not ask for attention"
    wm_state_has "$window_s" HIDDEN || fail "the arrival brought the minimised window back"
    [ "$(active_window)" != "$(hex_id "$window_s")" ] \
        || fail "the minimised chat window took the focus"
    server_lines+=("Sora>minimised")
fi
stop_pid "$terminal_pid"
kill -TERM "$server"
wait_exit "$server" 5 "the server after SIGTERM"
for port in "${client_ports[@]}"; do
    until_true 5 count_is "$work/wire-s" "$port" "$server_down" 1 || true
done
sleep 0.3 # nothing more comes
for port in "${client_ports[@]}"; do
    n=$(count "$work/wire-s" "$port" "$server_down")
    [ "$n" -eq 1 ] || fail "port $port got the server-down notice $n times: $(cat "$work/wire-s")"
done
# Nothing leaves after the notice: it is the last datagram on every port.
for port in "${client_ports[@]}"; do
    [ "$(grep "^$port " "$work/wire-s" | tail -n1)" = "$port $(hex "$server_down")" ] \
        || fail "port $port heard more after the server-down notice: $(cat "$work/wire-s")"
done
records "${server_lines[@]}" >"$work/expected-s"
cmp -s "$work/expected-s" "$work/s/chatlog.txt" \
    || fail "the server's chatlog.txt after SIGTERM: $(od -An -c "$work/s/chatlog.txt" 2>&1)"
stop_pid "$catcher"
exec 7>&-

step "a client alone, ended by SIGTERM"
new_folder c
catch 30 "$work/wire-c" "${server_ports[0]}"
start_program "$work/c"
client=$started
fill_setup_by_keys "$client" 1 127.0.0.1 "${names[1]}" setup-client-keys
wait_window "$client" " ID=1 PortID=$group\$" 10
window_c=$window
check_settings "$work/c" 127.0.0.1 1 "${names[1]}"
names[1]=$typed_name
alone_line="${names[1]}>alone"
type_line "$window_c" "alone"
until_true 5 count_is "$work/wire-c" "${server_ports[0]}" "$alone_line" 1 \
    || fail "the client's line did not reach the server's port: $(cat "$work/wire-c")"
shot "$window_c" chat-client-alone
kill -TERM "$client"
wait_exit "$client" 5 "the client after SIGTERM"
leave="out${names[1]}>1"
until_true 5 count_is "$work/wire-c" "${server_ports[0]}" "$leave" 1 || true
sleep 0.3 # nothing more comes
n=$(count "$work/wire-c" "${server_ports[0]}" "$leave")
[ "$n" -eq 1 ] || fail "the leave notice reached the server's port $n times: $(cat "$work/wire-c")"
[ "$(tail -n1 "$work/wire-c")" = "${server_ports[0]} $(hex "$leave")" ] \
    || fail "the server's port heard more after the leave notice: $(cat "$work/wire-c")"
records "$alone_line" >"$work/expected-c"
cmp -s "$work/expected-c" "$work/c/chatlog.txt" \
    || fail "the client's chatlog.txt after SIGTERM: $(od -An -c "$work/c/chatlog.txt" 2>&1)"
stop_pid "$catcher"
exec 7>&-

# A lost display ---------------------------------------------------------------

# The client has an X server of its own, so that taking it away leaves the
# server's display standing.
step "a client whose X server goes away"
new_folder ls
start_program "$work/ls"
server=$started
fill_setup_by_keys "$server" 0 127.0.0.1 "$server_name" setup-server-lost
wait_window "$server" " ID=0 PortID=$group\$" 10
window_ls=$window
own_display
new_folder lc
DISPLAY=$own_display start_program "$work/lc"
client=$started
# No window manager there, and nothing of it to take pictures of.
DISPLAY=$own_display desktop=none VORLET_SCREEN= fill_setup_by_keys "$client" 2 127.0.0.1 "${names[2]}" setup-client-lost
DISPLAY=$own_display wait_window "$client" " ID=2 PortID=$group\$" 10
window_lc=$window
sleep 1.5 # the server announces the client's arrival at its first keep-alive
[ -e "$work/lc/vorlet.lock" ] || fail "the client holds no vorlet.lock while it runs"
lost_line="${names[2]}>before the display goes"
DISPLAY=$own_display desktop=none VORLET_SCREEN= type_line "$window_lc" "before the display goes"
sleep 1 # the line crosses the room
kill -KILL "$own_xvfb"
wait "$own_xvfb" 2>/dev/null || true
until_true 10 gone "$client" || fail "the client (process $client) did not end when its display went"
status=0
wait "$client" || status=$?
[ "$status" -eq 1 ] || fail "the client whose display went ended with status $status, not 1"
grep -q "The X11 connection broke" "$work/lc/out.txt" \
    || fail "the client did not end on the broken X11 connection: $(cat "$work/lc/out.txt")"
sent=$(iconv -f CP932 -t UTF-8 "$work/lc/chatlog.txt" | tr -d '\r' | grep -m1 "^\"${names[2]}>" | sed 's/^"//; s/"$//') \
    || fail "the client's chatlog.txt lacks its line: $(od -An -c "$work/lc/chatlog.txt" 2>&1)"
[ "$sent" = "$lost_line" ] || echo "note: xdotool typed \"$sent\" for \"$lost_line\"" >&2
untimed "$work/lc/chatlog.txt" | LC_ALL=C grep -qxF "$(records "$(arrived "${names[2]}")")" \
    || fail "the client's chatlog.txt lacks its arrival: $(iconv -f CP932 -t UTF-8 "$work/lc/chatlog.txt")"
# The lock is the system's: nobody holds it once the client has gone.
[ ! -e "$work/lc/vorlet.lock" ] || flock -n "$work/lc/vorlet.lock" true \
    || fail "the client whose display went left vorlet.lock held"
# Saved by its close: no journal is left for the next start.
[ ! -e "$work/lc/chatlog.journal" ] || fail "the client whose display went left chatlog.journal behind"
running "$server" || fail "the server ended with the client's display"
kill -TERM "$server"
wait_exit "$server" 5 "the server after SIGTERM"
records "$(arrived "${names[2]}")" "$sent" "TT>${names[2]}が退室しました。" >"$work/expected-ls"
untimed "$work/ls/chatlog.txt" >"$work/saved-ls"
cmp -s "$work/expected-ls" "$work/saved-ls" \
    || fail "the server's chatlog.txt after the client's display went: $(iconv -f CP932 -t UTF-8 "$work/ls/chatlog.txt")"

failed=0
step "screenshots in $shots"
echo "desktop run passed"
