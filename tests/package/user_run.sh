#!/usr/bin/env bash
# user_run.sh ROOT WORK PLUGINS SHOTS
# Run by package_check.sh as the superuser in network and mount namespaces
# of its own: group 0's ports and the X display are this run's alone. The
# program that dpkg installed under ROOT, and a copy of it without the file
# capability, are run by an ordinary user (nobody) on an Xvfb, with the
# plugins of PLUGINS offered through QT_PLUGIN_PATH and
# QT_QPA_PLATFORM_PLUGIN_PATH, on what says it is GNOME. The copy loads them
# and its setup dialog tells of group 0; the installed program loads none and
# no theme plugin (GTK's would load the modules the user's GTK settings name),
# keeps its one right for itself, opens group 0, and its windows match the
# desktop entry. WORK is a folder of package_check.sh's; screenshots go to
# SHOTS.
set -euo pipefail

root=$1
work=$2
plugins=$3
shots=$4
user=65534
program=$root/usr/bin/vorlet
entry=$root/usr/share/applications/org.vorlet.Vorlet.desktop
# CAP_NET_BIND_SERVICE in the masks of /proc/<pid>/status.
bind_mask=0000000000000400

pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -z "${DISPLAY:-}" ] || timeout 10 import -window root "$shots/package-failed.png" 2>/dev/null || true
    local f
    for f in "$work"/*.out; do
        [ -s "$f" ] && { echo "--- $(basename "$f")" >&2; cat "$f" >&2; }
    done
    exit 1
}
ok() { echo "ok: $*"; }

until_true() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

rm -f "$shots/package-failed.png"
ip link set lo up
mkdir -p /tmp/.X11-unix
mount -t tmpfs tmpfs /tmp/.X11-unix
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
until_true 15 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -n1 "$work/display")
until_true 15 xdpyinfo >/dev/null 2>&1 || fail "display $DISPLAY does not answer"

# The user's home, with the room's choices made: the server of group 0.
home=$work/home
folder=$home/.local/share/vorlet
mkdir -p "$folder" "$work/copy-folder" "$work/tmp" "$work/runtime"
chmod 700 "$work/runtime"
printf '"127.0.0.1"\r\n0\r\n0\r\n"Hoshi"\r\n' >"$folder/iplist.txt"
cp "$folder/iplist.txt" "$work/copy-folder/"
: >"$work/markers"
chown -R "$user:$user" "$home" "$work/copy-folder" "$work/tmp" "$work/runtime" "$work/markers"

# as_user LOG PROGRAM ARGUMENTS...: started as the user, with what a user may
# put in the environment; the PID lands in $started.
as_user() {
    local log=$1
    shift
    env -i DISPLAY="$DISPLAY" HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 TMPDIR="$work/tmp" \
        XDG_RUNTIME_DIR="$work/runtime" XDG_CURRENT_DESKTOP=GNOME \
        QT_PLUGIN_PATH="$plugins" QT_STYLE_OVERRIDE=vorletmarker \
        QT_QPA_PLATFORM_PLUGIN_PATH="$plugins/platforms" QT_QPA_PLATFORM="vorletmarker;xcb" \
        VORLET_MARKERS="$work/markers" \
        setpriv --reuid="$user" --regid="$user" --clear-groups "$@" >"$work/$log.out" 2>&1 &
    started=$!
    pids+=("$started")
}

# windows_of PID PATTERN: its visible windows whose caption matches, in $windows.
windows_of() {
    windows=$(xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null || true)
    [ -n "$windows" ]
}
window_of() {
    until_true "$3" windows_of "$1" "$2" || fail "no window \"$2\" of process $1"
    window=$(head -n1 <<<"$windows")
}
# visible_windows PID: how many windows of the process show, captions or not.
visible_windows() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | wc -l; }

wm_class() { xprop -id "$1" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "\(.*\)", "\(.*\)"$/\2/p'; }
# theme_plugins PID: the platform theme plugins the process has loaded.
theme_plugins() {
    { grep -o '/[^ ]*/platformthemes/[^ ]*' "/proc/$1/maps" || true; } | sort -u | xargs -r -n1 basename | paste -sd ' ' -
}
status_field() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status"; }

# A copy without the capability -----------------------------------------------

cp "$program" "$work/vorlet"
[ -z "$(getcap "$work/vorlet")" ] || fail "a copy of the program kept its capability"
as_user copy "$work/vorlet" --folder "$work/copy-folder"
copy=$started
window_of "$copy" '^名前決定$' 20
copy_dialog=$window
for variable in QT_PLUGIN_PATH QT_QPA_PLATFORM_PLUGIN_PATH; do
    until_true 10 grep -qx "$variable" "$work/markers" \
        || fail "the fixture does not hold: a copy without the right did not load the plugin of $variable"
done
# The hint under the dialog is a window of its own, without a caption.
hinted() { [ "$(visible_windows "$copy")" -ge 2 ]; }
until_true 5 hinted || fail "the copy without the right shows no hint under its dialog"
[ "$(stat -c %u "/proc/$copy/environ")" = "$user" ] || fail "the fixture does not hold: the copy is not dumpable"
timeout 10 import -window root "$shots/setup-group0-hint.png" || fail "no screenshot of the hint"
copy_themes=$(theme_plugins "$copy")
ok "a copy without the right loads the plugins of QT_PLUGIN_PATH and QT_QPA_PLATFORM_PLUGIN_PATH, and its dialog tells of group 0 (shots/setup-group0-hint.png)"
kill "$copy"
wait "$copy" 2>/dev/null || true
: >"$work/markers"

# The installed program --------------------------------------------------------

as_user installed "$program"
installed=$started
window_of "$installed" '^名前決定$' 20
dialog=$window
sleep 0.5 # a hint would be shown with the dialog
[ "$(visible_windows "$installed")" -eq 1 ] || fail "the installed program shows a hint under its dialog"
[ ! -s "$work/markers" ] || fail "the installed program loaded the user's plugins: $(tr '\n' ' ' <"$work/markers")"
themes=$(theme_plugins "$installed")
[ -z "$themes" ] || fail "the installed program took a theme plugin: $themes"
[ -n "$copy_themes" ] \
    || echo "note: not even the copy takes a theme plugin here (qt6-gtk-platformtheme brings GTK's)"
ok "the installed program loads no plugin of the user's paths and no theme plugin (the copy took ${copy_themes:-none}), and its dialog has no hint"

for set in CapPrm CapEff; do
    [ "$(status_field "$installed" "$set")" = "$bind_mask" ] \
        || fail "$set of the installed program is $(status_field "$installed" "$set"), not cap_net_bind_service alone"
done
for set in CapInh CapAmb; do
    [ "$(status_field "$installed" "$set")" = 0000000000000000 ] \
        || fail "$set of the installed program is $(status_field "$installed" "$set"): a child would inherit it"
done
# The files of a process that is not dumpable belong to the superuser.
[ "$(stat -c %u "/proc/$installed/environ")" = 0 ] || fail "the installed program is dumpable"
ok "the installed program holds cap_net_bind_service alone, effective and permitted, passes none on, and is not dumpable"

startup_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$startup_class" ] || fail "the desktop entry has no StartupWMClass"
[ "$(wm_class "$dialog")" = "$startup_class" ] \
    || fail "the dialog's window class \"$(wm_class "$dialog")\" is not the entry's StartupWMClass \"$startup_class\""

xdotool windowfocus --sync "$dialog"
xdotool key Return
window_of "$installed" ' ID=0 PortID=0$' 10
chat=$window
[ "$(wm_class "$chat")" = "$startup_class" ] || fail "the chat window's class is \"$(wm_class "$chat")\""
# The server's three sockets, 728 to 730, as /proc/net/udp names them here.
bound() {
    local port
    for port in 02D8 02D9 02DA; do
        awk -v p=":$port" 'NR > 1 && substr($2, length($2) - 4) == p { found = 1 } END { exit !found }' \
            /proc/net/udp || return 1
    done
}
until_true 5 bound || fail "the installed program did not open UDP ports 728 to 730: $(cat /proc/net/udp)"
! grep -q 'cannot be opened' "$work/installed.out" || fail "the installed program says: $(cat "$work/installed.out")"
ok "an ordinary user's installed program opens group 0 (UDP 728 to 730) as the server"

# A second copy in the same folder is refused in a box of the program's name.
as_user second "$program"
second=$started
window_of "$second" '^Vorlet$' 20
box=$window
[ "$(wm_class "$box")" = "$startup_class" ] || fail "the box's class is \"$(wm_class "$box")\""
xdotool windowfocus --sync "$box"
xdotool key Return
until_true 10 eval '! kill -0 "$second" 2>/dev/null' || fail "the refused second copy did not end"
status=0
wait "$second" || status=$?
[ "$status" -eq 1 ] || fail "the refused second copy ended with status $status"
ok "a second copy is refused in a box titled \"Vorlet\"; dialog, chat window and box all of window class \"$startup_class\", the entry's StartupWMClass"

kill -TERM "$installed"
until_true 10 eval '! kill -0 "$installed" 2>/dev/null' || fail "the installed program did not end on SIGTERM"
