#!/bin/sh
# Runs the given command under openbox on the X display that xvfb-run made,
# so that windows get frames and are placed as under a real desktop.
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit "$status"
