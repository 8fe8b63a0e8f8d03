#!/usr/bin/env bash
# wine_run.sh VORLET UDPCATCH INSTALLER ZIP NETSH [SHOTS [DESKTOP]]
# The Windows program under Wine, in a Japanese locale, and the Linux
# program on one virtual X display, chatting as users would. The installer
# goes through its pages as a user's clicks take it (a screenshot of each);
# NETSH (the Windows build's tests/desktop/netsh.exe) stands in for
# netsh.exe and records the firewall rule the installer adds and the
# uninstaller takes away. First the installed Windows program is the server
# and the Linux program a client, and the uninstaller takes the program
# away; then the Linux program is the server and a copy unpacked from the
# zip the client. udpcatch stands in for
# client 3 and sees every byte the server sends. Each side types a line, a
# line from client 3 brings the Windows window forward while a Windows editor
# (and once a Linux terminal) keeps the keys, and closing saves both chat
# logs, which must hold the bytes the Linux program writes. The installed
# program loads what it ships, and the zip's binaries are stripped.
# DESKTOP is the window manager: none (the default), openbox or xfwm4.
# Exits 77 (skipped) when a tool the run needs is not installed.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/desktop_lib.sh"

vorlet=$(realpath "$1")
udpcatch=$(realpath "$2")
installer=$(realpath "$3")
zip=$(realpath "$4")
netsh=$(realpath "$5")
shots=${VORLET_SHOTS:-${6:-}}
desktop=${7:-none}

needed=(Xvfb xdotool xdpyinfo xprop xwininfo import xterm wine wineserver wineboot winepath unzip x86_64-w64-mingw32-objdump
    localedef)
case $desktop in
none) ;;
openbox) needed+=(openbox dbus-daemon) ;;
xfwm4) needed+=(xfwm4 dbus-daemon) ;;
*)
    echo "FAIL: no desktop \"$desktop\" (none, openbox, xfwm4)" >&2
    exit 1
    ;;
esac
need_tools "${needed[@]}"
pick_group
make_work vorlet-wine
check_japanese_font

# A Japanese Windows, as the room's users have one: Wine takes its locale
# (the code page, the system's own texts, the dialogs' fonts) from the C
# library's, made for this run alone where the machine has none.
if [ -n "$(LANG=ja_JP.UTF-8 locale 2>&1 >/dev/null)" ]; then
    mkdir "$work/locale"
    localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" >"$work/localedef.log" 2>&1 \
        || fail "no Japanese locale: $(cat "$work/localedef.log")"
    export LOCPATH=$work/locale
fi
unset LC_ALL LC_MESSAGES LANGUAGE
# This shell cannot take a locale made after it started, and says so.
export LANG=ja_JP.UTF-8 2>/dev/null

# A Wine prefix of the run's own: a fresh Windows, as a user's first install
# meets it. Its server goes with the run.
export WINEPREFIX=$work/wine WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: the first start would offer to fetch them. No menu
# entries and icons of the installed program in the Linux user's home. The
# stand-in for netsh.exe, not Wine's own.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;netsh.exe=n"
wine_down() {
    wineserver -k 2>/dev/null || true
    cleanup
}
trap wine_down EXIT

start_display
if [ "$desktop" != none ]; then
    start_bus
    x11_wm >"$work/wm.log" 2>&1 &
    wm_pid=$!
    wait_for_wm
    sleep 1 # it manages the windows that are there, and reads its settings
    step "$desktop manages $DISPLAY"
fi

wineboot --init >"$work/wineboot.log" 2>&1 || fail "wineboot failed: $(tail -n 5 "$work/wineboot.log")"
wineserver -w
step "Wine prefix $WINEPREFIX"

# Helpers ----------------------------------------------------------------------

# A settings file as the setup dialog leaves it: address, ID, group, name.
settings() {
    { records "$1"; printf '%s\r\n%s\r\n' "$2" "$group"; records "$4"; } >"$5"
}

# start_in NAME FOLDER COMMAND...: runs a program in that folder, its output
# in $work/NAME/out.txt; its PID in $started.
start_in() {
    local name=$1 folder=$2
    shift 2
    mkdir -p "$work/$name"
    (cd "$folder" && exec "$@") >>"$work/$name/out.txt" 2>&1 &
    started=$!
    pids+=("$started")
}

# window_named PATTERN: the visible window whose caption matches, in $window.
window_named() {
    # A search that meets a window as it goes can hang: it has its time, and the caller tries again.
    window=$(timeout 10 xdotool search --all --onlyvisible --name "$1" 2>/dev/null | head -n1)
    [ -n "$window" ]
}
wait_named() {
    until_true "$2" window_named "$1" || fail "no window \"$1\""
}

# come_to WINDOW: the keyboard focus, and on top, as a user's click on it
# gives.
come_to() {
    focus_on "$1"
    xdotool windowraise "$1"
}

# focused_is WINDOW: X's keyboard focus is on that window or inside it.
focused_is() {
    local focus
    focus=$(xdotool getwindowfocus 2>/dev/null) || return 1
    [ "$focus" = "$1" ] || [ "$(xdotool getwindowfocus -f 2>/dev/null)" = "$1" ]
}

# above WINDOW OTHER: WINDOW stands above OTHER, as the window manager stacks
# them, or among the root's children with none.
above() {
    local a b
    a=$(hex_id "$1")
    b=$(hex_id "$2")
    if [ "$desktop" = none ]; then
        xwininfo -root -children | awk -v a="$a" -v b="$b" '
            $1 == a { print "above"; exit } $1 == b { print "below"; exit }' | grep -qx above
    else
        stacking_list | tr ' ' '\n' | awk -v a="$a" -v b="$b" '
            $1 == a { seen_a = NR } $1 == b { seen_b = NR } END { exit !(seen_a > seen_b && seen_b) }'
    fi
}

# start_setup PATTERN: presses the setup dialog's default button, its
# choices read from the settings file; the chat window is then $window.
start_setup() {
    wait_named '^名前決定$' 30
    come_to "$window"
    xdotool key Return
    wait_named "$1" 15
}

# type_line WINDOW TEXT KEY: types into the input box, adds a phrase by its
# access key, and sends.
chat_input=(400 9)
type_line() {
    come_to "$1"
    xdotool mousemove --window "$1" "${chat_input[@]}" click 1
    xdotool type --delay 20 -- "$2"
    sleep 0.2 # the typed keys are through
    xdotool key "$3" Return
}

# on_wire FILE PORT TEXT: that text reached the port; a leading "TT>" stands
# for any time.
on_wire() {
    local bytes
    if [[ $3 == TT\>* ]]; then
        bytes=$(hex "${3#TT}")
        grep -qE "^$2 3[0-9] 3[0-9] 3A 3[0-9] 3[0-9] 3A 3[0-9] 3[0-9] $bytes\$" "$1"
    else
        grep -qx "$2 $(hex "$3")" "$1"
    fi
}
wait_wire() {
    until_true 10 on_wire "$@" || fail "port $2 did not get \"$3\": $(cat "$1")"
}

# saved_is FILE TEXT...: the chat log holds these records, oldest first, any
# "TT>" standing for a time.
saved_is() {
    local file=$1
    shift
    records "$@" >"$work/expected"
    untimed "$file" >"$work/saved" || fail "no $file"
    cmp -s "$work/expected" "$work/saved" \
        || fail "$file holds $(iconv -c -f CP932 -t UTF-8 "$file" | tr '\r\n' ' '), not: $*"
}

# lines_cross WIRE CLIENT_WINDOW CLIENT_SIDE SERVER_WINDOW SERVER_SIDE: the
# client types a line with the second phrase, then the server one with the
# first; client 3 hears each as the bytes the Linux tests expect. The Windows
# side holds Shift with its access key, which must change nothing (without
# the key's virtual-key code it types the shifted character instead). The
# lines are left in client_line and server_line.
lines_cross() {
    local client_key=alt+2 server_key=alt+1
    [ "$3" != Windows ] || client_key=alt+shift+2
    [ "$5" != Windows ] || server_key=alt+shift+1
    client_line="$client_name>from $3 （爆）"
    type_line "$2" "from $3" "$client_key"
    wait_wire "$1" "$p3" "$client_line"
    server_line="$server_name>from $5 （笑）"
    type_line "$4" "from $5" "$server_key"
    wait_wire "$1" "$p3" "$server_line"
    step "each side's line went out byte for byte, the Windows side's phrase with Shift held"
}

# client_log_is FILE TEXT...: a client's chat log; it heard the server arrive
# and its own arrival in either order, then the texts.
client_log_is() {
    local file=$1
    shift
    head -n 2 "$file" | untimed /dev/stdin | LC_ALL=C sort >"$work/head"
    records "TT>サーバはアクティブです。" "TT>${client_name}が入室しました。" | LC_ALL=C sort | cmp -s - "$work/head" \
        || fail "$file begins $(iconv -c -f CP932 -t UTF-8 "$file")"
    tail -n +3 "$file" >"$work/client-tail"
    saved_is "$work/client-tail" "$@"
}

# A Windows editor that holds the keyboard: the pop-up must not take it.
editor_up() {
    start_in editor "$work" wine notepad
    editor_pid=$started
    wait_named 'Notepad|メモ帳' 30
    editor=$window
    come_to "$editor"
    xdotool type --delay 20 "before-"
}

# popup_keeps_keys CHAT: a line from client 3 has just been sent. The chat
# window comes above the editor, the editor keeps the keys, and what is
# typed next lands there, as the editor's saved file shows.
popup_keeps_keys() {
    until_true 5 above "$1" "$editor" || fail "window $1 did not come above the editor: $(stacking_list)"
    focused_is "$editor" || fail "the pop-up took the keyboard from the editor"
    [ "$desktop" = none ] || is_active "$editor" || fail "the editor is no longer the active window"
    xdotool type --delay 20 "after"
    shot_screen "popup-$2-$desktop"
    xdotool key ctrl+s
    wait_named 'Save|名前を付けて保存' 10
    # A window manager may hand the dialog the keys a moment after it shows;
    # with none, Wine gives them to it before it maps it.
    if [ "$desktop" != none ]; then
        until_true 5 is_active "$window" || fail "the editor's Save dialog did not get the keys"
    fi
    xdotool type --delay 20 "$(winepath -w "$work/typed-$2.txt")"
    xdotool key Return
    until_true 10 test -s "$work/typed-$2.txt" || fail "the editor saved nothing"
    [ "$(tr -d '\r\n' <"$work/typed-$2.txt")" = "before-after" ] \
        || fail "the editor got \"$(cat "$work/typed-$2.txt")\" of the keys typed into it"
    stop_pid "$editor_pid"
}

# terminal_keeps_keys CHAT TEXT: a Linux terminal holds the keyboard while
# client 3's TEXT arrives: the chat window comes above it, and the keys typed
# after reach the terminal.
terminal_keeps_keys() {
    local terminal_pid
    xterm -T vorlet-terminal -geometry 100x12+40+200 -e sh -c "exec cat >'$work/typed-terminal'" \
        >"$work/xterm.log" 2>&1 &
    terminal_pid=$!
    pids+=("$terminal_pid")
    wait_named '^vorlet-terminal$' 10
    local terminal=$window
    come_to "$terminal"
    until_true 5 above "$terminal" "$1" || fail "the terminal does not stand above window $1"
    xdotool type --delay 20 "before-"
    send_from "$p3" "${server_ports[2]}" "$2"
    until_true 5 above "$1" "$terminal" || fail "window $1 did not come above the terminal: $(stacking_list)"
    xdotool type --delay 20 "after"
    xdotool key Return
    until_true 5 grep -qx "before-after" "$work/typed-terminal" \
        || fail "the terminal got \"$(cat "$work/typed-terminal")\" of the keys typed into it"
    stop_pid "$terminal_pid"
}

# close_by_keys WINDOW PID: a click into the window, then Alt+F4, as a
# Windows user closes a window. With no window manager Wine activates a
# window on a click, not on the X focus alone.
close_by_keys() {
    come_to "$1"
    xdotool mousemove --window "$1" "${chat_input[@]}" click 1
    xdotool key alt+F4
    wait_exit "$2" 15 "process $2 on Alt+F4"
}

shot_screen() {
    timeout 10 import -window root "$shots/$1.png" || fail "no screenshot $1"
}

# The installer and the uninstaller -----------------------------------------------

install_dir="$WINEPREFIX/drive_c/Program Files/Vorlet"
program="$install_dir/vorlet.exe"
program_windows='C:\Program Files\Vorlet\vorlet.exe'
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vorlet"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorlet'
version=${installer##*/vorlet-}
version=${version%-win64.exe}

# The stand-in's record: one line a call, a tab between arguments.
netsh_calls="$work/netsh-calls.txt"
export VORLET_NETSH_LOG
VORLET_NETSH_LOG=$(winepath -w "$netsh_calls")
rule_deleted=$(printf '%s\t' advfirewall firewall delete rule name=Vorlet "program=$program_windows")
rule_deleted=${rule_deleted%$'\t'}
rule_added=$(printf '%s\t' advfirewall firewall add rule name=Vorlet dir=in action=allow "program=$program_windows" \
    enable=yes profile=private,domain protocol=UDP)
rule_added=${rule_added%$'\t'}
netsh_called() {
    printf '%s\n' "$@" >"$work/netsh-expected"
    touch "$netsh_calls"
    cmp -s "$work/netsh-expected" "$netsh_calls"
}

# page_then PATTERN NAME KEY: the dialog whose caption matches, in the
# screenshot NAME once its page is drawn, then the key, as a user's click on
# its button.
page_then() {
    wait_named "$1" 30
    sleep 1.5 # the page is drawn
    shot_screen "$2-$desktop"
    come_to "$window"
    xdotool key "$3"
}

# The uninstall entry's values, one "name type value" a line.
registry() {
    wine reg query "$uninstall_key" 2>/dev/null | tr -d '\r' | sed -n 's/^    //p' | sed 's/    / /g'
}

# windows_text FILE: text as Notepad reads it, UTF-8 with a byte order mark
# and CRLF line ends throughout.
windows_text() {
    [ "$(head -c 3 "$1" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "$1 has no byte order mark"
    [ "$(grep -c $'\r$' "$1")" = "$(wc -l <"$1")" ] || fail "$1 has line ends without CR"
    iconv -f UTF-8 -t UTF-8 "$1" >/dev/null || fail "$1 is not UTF-8"
}

# shipped FOLDER: what a package puts beside vorlet.exe for the user: the
# Windows read-me, Qt's licence and where its source is, and the manifest
# inside vorlet.exe.
shipped() {
    local file
    windows_text "$1/README.txt"
    ! grep -q '^#\|apt-get\|ufw' "$1/README.txt" || fail "$1/README.txt is not the Windows read-me"
    windows_text "$1/Qt-source.txt"
    grep -q "qt6-base=" "$1/Qt-source.txt" || fail "$1/Qt-source.txt names no Debian source"
    grep -q -- "-xplatform win32-g++" "$1/Qt-source.txt" || fail "$1/Qt-source.txt has no configure line"
    for file in Qt-LGPL-3.txt Qt-GPL-3.txt; do
        [ -s "$1/$file" ] || fail "$1 has no $file"
    done
    grep -q "GNU LESSER GENERAL PUBLIC LICENSE" "$1/Qt-LGPL-3.txt" || fail "$1/Qt-LGPL-3.txt is not the LGPL"
    for file in PerMonitorV2 '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' Microsoft.Windows.Common-Controls; do
        grep -qF "$file" "$1/vorlet.exe" || fail "$1/vorlet.exe has no manifest naming $file"
    done
    ! grep -q activeCodePage "$1/vorlet.exe" || fail "$1/vorlet.exe's manifest sets a code page"
}

# The texts of the room --------------------------------------------------------

server_name="ホシ"
client_name="ネコ"
# Client 3's line: a wave dash (81 60) and a half-width kana (B1), each a
# character whose mapping differs between code page 932 and its cousins, and
# the five bytes beyond the code page's table that Windows reads all the
# same (80, A0, FD to FF), which each side relays and saves as they came.
sora_line="Sora>波～ｱ"$'\xc2\x80\xef\xa3\xb0\xef\xa3\xb1\xef\xa3\xb2\xef\xa3\xb3'
down="サーバはダウンしました。"
p3=${client_ports[2]}

# The installed Windows program as the server ----------------------------------

# Wine's own netsh accepts anything and does nothing; the stand-in takes its
# place in the prefix.
cp "$netsh" "$WINEPREFIX/drive_c/windows/system32/netsh.exe"
start_in installer "$work" wine "$installer"
installer_pid=$started
page_then '^Vorlet セットアップ' installer-1-welcome Return
page_then '^Vorlet セットアップ' installer-2-folder Return
page_then '^Vorlet セットアップ' installer-3-start-menu Return
until_true 60 netsh_called "$rule_deleted" "$rule_added" \
    || fail "the installer's calls of netsh: $(cat "$netsh_calls"), not: $rule_deleted / $rule_added"
page_then '^Vorlet セットアップ' installer-4-finished Return
wait_exit "$installer_pid" 30 "the installer"
wineserver -w
[ -f "$program" ] || fail "the installer put no $program"
shipped "$install_dir"
registry >"$work/registry"
for value in "DisplayName REG_SZ Vorlet" "DisplayVersion REG_SZ $version" "NoModify REG_DWORD 0x1" \
    "NoRepair REG_DWORD 0x1" "UninstallString REG_SZ \"C:\\Program Files\\Vorlet\\Uninstall.exe\"" \
    "DisplayIcon REG_SZ $program_windows"; do
    grep -qxF "$value" "$work/registry" || fail "the uninstall entry has no \"$value\": $(cat "$work/registry")"
done
for entry in Vorlet.lnk "Vorlet のアンインストール.lnk"; do
    [ -f "$start_menu/$entry" ] || fail "no $entry in the Start Menu: $(ls "$start_menu")"
done
step "installed through its pages: the firewall rule added, the uninstall entry and the Start Menu written"

# Installed once more: the question whether to take the earlier one away
# first, which Cancel answers by leaving both as they are.
start_in installer-again "$work" wine "$installer"
again=$started
page_then '^Vorlet セットアップ' installer-5-already-installed Escape
until_true 15 gone "$again" || fail "the installer did not end on Cancel"
wait "$again" || true
netsh_called "$rule_deleted" "$rule_added" || fail "the cancelled installer called netsh: $(cat "$netsh_calls")"
[ -f "$program" ] || fail "the cancelled installer took $program away"

data=$(winepath -u "$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")/Vorlet
step "installed; its files in $data"

mkdir -p "$data" "$work/linux-client"
settings 127.0.0.1 0 "$group" "$server_name" "$data/iplist.txt"
cp "$data/iplist.txt" "$work/iplist-server"
catch 120 "$work/wire-a" "$p3"
# Wine names each library it loads: the installed set is what the program
# loads, no more.
WINEDEBUG=+loaddll start_in windows-server "$work" wine "$program"
server=$started
start_setup " ID=0 PortID=$group\$"
win_server=$window
cmp -s "$work/iplist-server" "$data/iplist.txt" || fail "the server's iplist.txt changed: $(od -An -c "$data/iplist.txt")"
(cd "$(dirname "$program")" && find . -iname '*.dll' | sed 's|^\./||' | tr / '\\' | tr A-Z a-z | sort) >"$work/dlls-installed"
grep -o 'Loaded L"[^"]*"' "$work/windows-server/out.txt" | sed 's/^Loaded L"//; s/"$//' | tr A-Z a-z \
    | sed -n 's|^c:\\\\program files\\\\vorlet\\\\||p' | sed 's/\\\\/\\/g' | grep '\.dll$' | sort -u >"$work/dlls-loaded"
cmp -s "$work/dlls-installed" "$work/dlls-loaded" \
    || fail "installed DLLs: $(tr '\n' ' ' <"$work/dlls-installed"); loaded: $(tr '\n' ' ' <"$work/dlls-loaded")"

cp "$vorlet" "$work/linux-client/vorlet"
settings 127.0.0.1 1 "$group" "$client_name" "$work/linux-client/iplist.txt"
start_in linux-client "$work/linux-client" ./vorlet
client=$started
start_setup " ID=1 PortID=$group\$"
linux_client=$window
wait_wire "$work/wire-a" "$p3" "TT>${client_name}が入室しました。"
step "the Linux client is announced by the Windows server"

lines_cross "$work/wire-a" "$linux_client" Linux "$win_server" Windows

editor_up
send_from "$p3" "${server_ports[2]}" "$sora_line"
popup_keeps_keys "$win_server" server
terminal_line="Sora>over a terminal"
terminal_keeps_keys "$win_server" "$terminal_line"
step "the Windows server came forward and the editor, then a Linux terminal, kept the keys"

close_by_keys "$win_server" "$server"
wait_wire "$work/wire-a" "$p3" "$down"
saved_is "$data/chatlog.txt" "TT>${client_name}が入室しました。" "$client_line" "$server_line" "$sora_line" \
    "$terminal_line"
kill -TERM "$client"
wait_exit "$client" 10 "the Linux client"
client_log_is "$work/linux-client/chatlog.txt" "$client_line" "$server_line" "$sora_line" "$terminal_line" "TT>$down"
stop_pid "$catcher"
exec 7>&-
step "both logs saved as the Linux program writes them"

# The uninstaller, through its pages: the program, its Start Menu entries,
# its uninstall entry and its firewall rule go; the user's files stay.
start_in uninstaller "$work" wine "$install_dir/Uninstall.exe"
page_then '^Vorlet アンインストール' uninstaller-1-confirm Return
until_true 30 netsh_called "$rule_deleted" "$rule_added" "$rule_deleted" \
    || fail "the calls of netsh after the uninstall: $(cat "$netsh_calls")"
until_true 30 test ! -e "$install_dir" || fail "the uninstaller left $(ls -R "$install_dir")"
page_then '^Vorlet アンインストール' uninstaller-2-done Return
wineserver -w
[ ! -e "$start_menu" ] || fail "the uninstaller left the Start Menu's $(ls "$start_menu")"
[ -z "$(registry)" ] || fail "the uninstaller left the uninstall entry: $(registry)"
[ -f "$data/chatlog.txt" ] && [ -f "$data/iplist.txt" ] || fail "the uninstaller took the user's files: $(ls "$data")"
step "uninstalled: the firewall rule taken away, the user's files left"

# The Linux program as the server, a Windows copy from the zip the client ------

mkdir "$work/linux-server" "$work/unpacked"
unzip -q "$zip" -d "$work/unpacked"
copy=$(dirname "$(find "$work/unpacked" -name vorlet.exe | head -n1)")
[ -d "$copy" ] || fail "the zip holds no vorlet.exe"
shipped "$copy"
for file in "$copy"/*.exe "$copy"/*.dll "$copy"/*/*.dll; do
    ! x86_64-w64-mingw32-objdump -h "$file" | grep -q '\.debug' || fail "$file is not stripped"
done
settings 127.0.0.1 1 "$group" "$client_name" "$copy/iplist.txt"
cp "$vorlet" "$work/linux-server/vorlet"
settings 127.0.0.1 0 "$group" "$server_name" "$work/linux-server/iplist.txt"
catch 120 "$work/wire-b" "$p3"
start_in linux-server "$work/linux-server" ./vorlet
server=$started
start_setup " ID=0 PortID=$group\$"
linux_server=$window
start_in windows-client "$copy" wine ./vorlet.exe
client=$started
start_setup " ID=1 PortID=$group\$"
win_client=$window
wait_wire "$work/wire-b" "$p3" "TT>${client_name}が入室しました。"
step "the Windows client is announced by the Linux server"

lines_cross "$work/wire-b" "$win_client" Windows "$linux_server" Linux

editor_up
send_from "$p3" "${server_ports[2]}" "$sora_line"
popup_keeps_keys "$win_client" client
step "the Windows client came forward and the editor kept the keys"

close_by_keys "$win_client" "$client"
wait_wire "$work/wire-b" "$p3" "TT>${client_name}が退室しました。"
client_log_is "$copy/chatlog.txt" "$client_line" "$server_line" "$sora_line"
kill -TERM "$server"
wait_exit "$server" 10 "the Linux server"
wait_wire "$work/wire-b" "$p3" "$down"
saved_is "$work/linux-server/chatlog.txt" "TT>${client_name}が入室しました。" "$client_line" "$server_line" \
    "$sora_line" "TT>${client_name}が退室しました。"
stop_pid "$catcher"
exec 7>&-

failed=0
step "screenshots in $shots"
echo "wine run passed"
