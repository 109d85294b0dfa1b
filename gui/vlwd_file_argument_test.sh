#!/usr/bin/env bash
# vlwd FILE (offscreen) opens FILE in an editor once the project is loaded:
# ended by SIGTERM, the project it saves lists FILE among its open files.
# A copy of the install tree is the program directory, so the project is
# written there and nowhere else.
set -u
vlwd=$1
suppressions=$2
source "$(dirname "$0")/vlwd_run.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_program_directory "$vlwd"
mkdir -p "$work/src"
printf 'int counter;\nmain() { counter = 1; }\n' >"$work/src/blink.c"
export QT_QPA_PLATFORM=offscreen VLW_SETTINGS_FILE="$work/settings.reg"
export XDG_CONFIG_HOME="$work/config" LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0"
cd "$work/src"
start_vlwd "$vlwd" blink.c
end_vlwd
grep -q "$work/src/blink.c" "$work/program/default.vlp" ||
  { echo "blink.c is not among the project's open files"; cat "$work/program/default.vlp"; cat "$work/out"; exit 1; }
cmp -s "$work/src/blink.c" <(printf 'int counter;\nmain() { counter = 1; }\n') || { echo "the file changed"; exit 1; }
