#!/usr/bin/env bash
# Faults around a save of chatlog.txt, with the program's own code run by
# faultdriver: the process killed during a save, and a full disk. The
# earlier chatlog.txt and iplist.txt must stay whole, the next start must
# work, a list that may not replace chatlog.txt goes to a file beside it,
# and a save that cannot be done must say why on standard error.
#
# Usage: faults.sh kill-during-save|full-disk FAULTDRIVER
# Exits 77 when the case cannot run here (a full disk needs a mount).
set -euo pipefail

fault=${1:?which fault}
driver=$(realpath "${2:?path of faultdriver}")

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

ok() { echo "ok: $*"; }

# Files in the program folder beside the two of the program (and the filler).
strays() {
    find "$1" -mindepth 1 -maxdepth 1 ! -name chatlog.txt ! -name iplist.txt ! -name chatlog.bak \
        ! -name filler -printf '%f\n'
}

# True when process $1 has a file of folder $2 open: it is inside a save.
open_in() {
    local fd
    for fd in /proc/"$1"/fd/*; do
        case $(readlink "$fd" 2>/dev/null) in "$2"/*) return 0 ;; esac
    done
    return 1
}

# Runs one start and close of the program in folder $1; its output lands in
# $work/out and $work/err.
start() {
    local rc=0
    timeout 60 "$driver" start "$@" >"$work/out" 2>"$work/err" || rc=$?
    [ "$rc" -eq 0 ] || fail "the start in $1 ended with $rc: $(cat "$work/err")"
}

said() { grep -q -- "$1" "$work/err" || fail "standard error lacks \"$1\": $(cat "$work/err")"; }
silent() { ! grep -q '^vorlet: ' "$work/err" || fail "unexpected lines on standard error: $(cat "$work/err")"; }
untold() { ! grep -q '^told: ' "$work/out" || fail "the window was told: $(cat "$work/out")"; }

kill_during_save() {
    local program=$work/program
    mkdir -p "$program" "$work/a" "$work/b" "$work/earlier"
    "$driver" write "$work/earlier" 20000 earlier
    "$driver" write "$work/a" 20000 A
    "$driver" write "$work/b" 30000 B
    cp "$work/earlier/chatlog.txt" "$work/earlier/iplist.txt" "$program/"

    local delay pid found midSave=0 last=earlier
    for delay in 0.02 0.07 0.13 0.21 0.34; do
        "$driver" save-loop "$program" 20000 30000 >"$work/loop" 2>&1 &
        pid=$!
        for _ in $(seq 200); do
            grep -q saving "$work/loop" && break
            sleep 0.05
        done
        sleep "$delay"
        # Held still, so that what it has open is what it had when killed.
        kill -STOP "$pid"
        if open_in "$pid" "$program"; then midSave=$((midSave + 1)); fi
        kill -KILL "$pid"
        { wait "$pid"; } 2>/dev/null || true

        found=
        for last in earlier a b; do
            if cmp -s "$program/chatlog.txt" "$work/$last/chatlog.txt"; then
                found=$last
                break
            fi
        done
        [ -n "$found" ] || fail "killed after ${delay}s, chatlog.txt is neither the earlier file nor a whole new one"
        last=$found
        cmp -s "$program/iplist.txt" "$work/earlier/iplist.txt" || fail "iplist.txt changed"
        ok "killed after ${delay}s: chatlog.txt is whole ($found)"
    done
    [ "$midSave" -gt 0 ] || [ ! -d /proc/self/fd ] || fail "no kill landed inside a save"
    ok "$midSave of 5 kills landed inside a save; left in the folder: $(strays "$program" | tr '\n' ' ')"

    local count=20000
    [ "$last" = b ] && count=30000
    start "$program"
    grep -qx "restored $count" "$work/out" || fail "the next start restored $(grep restored "$work/out")"
    silent
    untold
    cmp -s "$program/chatlog.txt" "$work/$last/chatlog.txt" || fail "the next start did not save the list it restored"
    ok "the next start restored $count entries and saved them"
}

# Leaves `$1` bytes free on the program folder's file system.
fill_leaving() {
    local avail
    avail=$(df -B1 --output=avail "$program" | tail -n 1 | tr -d ' ')
    dd if=/dev/zero of="$program/filler" bs=4096 count=$(((avail - $1) / 4096)) status=none 2>/dev/null || true
}

full_disk() {
    command -v unshare >/dev/null || { echo "skip: unshare is not installed"; exit 77; }
    local ns=(unshare --mount --propagation private)
    [ "$(id -u)" -eq 0 ] || ns=(unshare --map-root-user --mount --propagation private)
    if ! "${ns[@]}" true 2>/dev/null; then
        echo "skip: no mount namespace may be made here"
        exit 77
    fi
    # The tmpfs lives in a mount namespace of its own and goes with it.
    local rc=0
    "${ns[@]}" bash "${BASH_SOURCE[0]}" full-disk-inside "$driver" "$work" || rc=$?
    exit "$rc"
}

# Saves a log of $1 entries and $3 new lines with $2 bytes left on the disk.
save_on_full_disk() {
    rm -f "$program"/*
    "$driver" write "$program" "$1" earlier
    cp "$program/chatlog.txt" "$work/earlier.txt"
    cp "$program/iplist.txt" "$work/iplist.txt"
    fill_leaving "$2"
    start "$program" "$3"
    grep -qx "restored $1" "$work/out" || fail "the start restored $(grep restored "$work/out")"
    said "^vorlet: could not write $program/chatlog.txt: .*No space left on device"
    # The journal's write fails first, and the window says so once.
    said "^vorlet: could not write $program/chatlog.journal: .*No space left on device"
    [ "$(grep -c '^told: ' "$work/out")" -eq 1 ] && grep -q '^told: .*chatlog\.journal' "$work/out" \
        || fail "$4: the window was not told of the journal once: $(cat "$work/out")"
    cmp -s "$program/chatlog.txt" "$work/earlier.txt" || fail "$4: chatlog.txt changed"
    cmp -s "$program/iplist.txt" "$work/iplist.txt" || fail "$4: iplist.txt changed"
    # A journal that could be begun stays, extending the earlier chatlog.txt.
    local left
    left=$(strays "$program")
    if [ "$left" = chatlog.journal ]; then
        head -n1 "$program/chatlog.journal" | grep -q "^journal,$(stat -c %s "$program/chatlog.txt")," \
            || fail "$4: chatlog.journal does not extend chatlog.txt: $(head -c 200 "$program/chatlog.journal")"
    else
        [ -z "$left" ] || fail "$4: files left behind: $left"
    fi
    ok "$4 fails, says why, and leaves the earlier files whole"
}

full_disk_inside() {
    program=$work/program
    mkdir -p "$program"
    if ! mount -t tmpfs -o size=1m tmpfs "$program" 2>/dev/null; then
        echo "skip: a tmpfs may not be mounted here"
        exit 77
    fi

    save_on_full_disk 20 0 0 "a short save on a disk full to the last byte"
    save_on_full_disk 500 16384 400 "a long save on a disk that fills during it"

    # A damaged log that must be kept aside before it is replaced: the copy
    # does not fit, though the shorter list would.
    rm "$program/filler"
    "$driver" write "$program" 20 damaged
    { printf '"never closed'; head -c 300000 /dev/zero | tr '\0' x; } >>"$program/chatlog.txt"
    cp "$program/chatlog.txt" "$work/damaged.txt"
    fill_leaving 65536
    start "$program"
    grep -qx 'restored 20' "$work/out" || fail "the start restored $(grep restored "$work/out")"
    grep -q '^told: .*chatlog\.bak' "$work/out" || fail "the start did not tell of the damaged log"
    said "^vorlet: $program/chatlog.txt holds a damaged record after 20 entries"
    said "could not be kept as $program/chatlog.bak: .*No space left on device"
    said "^vorlet: the list was saved to $program/chatlog-[0-9]\{8\}-[0-9]\{6\}\.txt"
    [ "$(grep -c '^told: ' "$work/out")" -eq 1 ] || fail "the window was told more than once: $(cat "$work/out")"
    cmp -s "$program/chatlog.txt" "$work/damaged.txt" || fail "the damaged chatlog.txt was replaced though it was not kept"
    [ ! -e "$program/chatlog.bak" ] || fail "a partial chatlog.bak was left"
    local aside
    aside=$(strays "$program")
    [[ $aside == chatlog-*.txt ]] || fail "a full disk left other files behind: $aside"
    [ "$(grep -c '^"' "$program/$aside")" -eq 20 ] || fail "$aside does not hold the 20 entries of the list"
    rm "$program/$aside"
    ok "a damaged log that cannot be kept aside is not replaced; the list goes beside it"

    # Room again: the log is kept aside and the list saved.
    rm "$program/filler"
    start "$program"
    said "kept it as $program/chatlog.bak"
    cmp -s "$program/chatlog.bak" "$work/damaged.txt" || fail "chatlog.bak is not the damaged log"
    grep -qx 'restored 20' "$work/out" || fail "the start restored $(grep restored "$work/out")"
    ok "with room again the damaged log is kept as chatlog.bak"
}

case $fault in
kill-during-save | full-disk)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    if [ "$fault" = kill-during-save ]; then kill_during_save; else full_disk; fi
    ;;
full-disk-inside)
    work=${3:?work folder}
    full_disk_inside
    ;;
*)
    fail "unknown fault $fault"
    ;;
esac
