#!/usr/bin/env bash
# SIGTERM to a running vlwd (offscreen) ends the session: the settings are
# written and the program exits without showing a box.
set -u
vlwd=$1
suppressions=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen VLW_SETTINGS_FILE="$work/settings.reg" XDG_CONFIG_HOME="$work/config"
export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0"
"$vlwd" >"$work/out" 2>&1 &
pid=$!
# Wait until start-up has written the document paths, then end the session.
for _ in $(seq 100); do
  grep -q DefaultURL "$work/settings.reg" 2>/dev/null && break
  sleep 0.1
done
sleep 0.5
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
if [ "$status" -ne 0 ]; then echo "exit status $status"; cat "$work/out"; exit 1; fi
grep -q '"Zoomed"' "$work/settings.reg" || { echo "settings not saved"; cat "$work/settings.reg"; exit 1; }
grep -q '"Project"' "$work/settings.reg" || { echo "project not saved"; exit 1; }
