#!/usr/bin/env bash
# SIGTERM to a running vlwd (offscreen) ends the session: the settings are
# written and the program exits without showing a box.
set -u
vlwd=$1
suppressions=$2
source "$(dirname "$0")/vlwd_run.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_program_directory "$vlwd"
export QT_QPA_PLATFORM=offscreen VLW_SETTINGS_FILE="$work/settings.reg" XDG_CONFIG_HOME="$work/config"
export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0"
start_vlwd "$vlwd"
end_vlwd
grep -q '"Zoomed"' "$work/settings.reg" || { echo "settings not saved"; cat "$work/settings.reg"; exit 1; }
grep -q '"Project"' "$work/settings.reg" || { echo "project not saved"; exit 1; }
