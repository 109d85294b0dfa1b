#!/usr/bin/env bash
# vlwd without a display says so on standard error and exits with 2.
set -u
vlwd=$1
err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$vlwd" 2>&1 >/dev/null)
status=$?
expected="vlwd: no display (set DISPLAY, or QT_QPA_PLATFORM=offscreen)"
if [ "$status" -ne 2 ]; then echo "exit status $status, expected 2"; exit 1; fi
if [ "$err" != "$expected" ]; then echo "standard error: $err"; exit 1; fi
