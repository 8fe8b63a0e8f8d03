#!/usr/bin/env bash
# run_twice.sh SCRIPT ARGS...: a scripted desktop run gets one more try when
# it fails, since xdotool now and then loses a typed key on a busy machine.
# Both runs' output stays in the log; a skip (77) is not retried.
set -uo pipefail
bash "$@"
status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
    echo "== the desktop run failed ($status); one more try"
    bash "$@"
    status=$?
fi
exit "$status"
