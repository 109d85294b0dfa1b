#!/usr/bin/env bash
# vlwd FILE (offscreen) opens FILE in an editor once the project is loaded:
# ended by SIGTERM, the project it saves lists FILE among its open files.
# A copy of the install tree is the program directory, so the project is
# written there and nowhere else.
set -u
vlwd=$1
suppressions=$2
tree=$(dirname "$vlwd")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/program" "$work/src"
cp -r "$tree/ENGLISH.DLL" "$tree/libTethrel.so" "$tree/Lib.dir" "$tree/bios" "$tree/lib" "$work/program/"
printf 'int counter;\nmain() { counter = 1; }\n' >"$work/src/blink.c"
# The TCP link: start-up loads no BIOS (with no board on a serial port that
# would stop at its error box).
printf '[COMM]\r\nuse TCP=1\r\n' >"$work/program/default.vlp"
export QT_QPA_PLATFORM=offscreen VLW_PROGRAM_DIR="$work/program/" VLW_SETTINGS_FILE="$work/settings.reg"
export XDG_CONFIG_HOME="$work/config" LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0"
cd "$work/src"
"$vlwd" blink.c >"$work/out" 2>&1 &
pid=$!
for _ in $(seq 100); do
  grep -q DefaultURL "$work/settings.reg" 2>/dev/null && break
  sleep 0.1
done
sleep 1
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
if [ "$status" -ne 0 ]; then echo "exit status $status"; cat "$work/out"; exit 1; fi
grep -q "$work/src/blink.c" "$work/program/default.vlp" ||
  { echo "blink.c is not among the project's open files"; cat "$work/program/default.vlp"; cat "$work/out"; exit 1; }
cmp -s "$work/src/blink.c" <(printf 'int counter;\nmain() { counter = 1; }\n') || { echo "the file changed"; exit 1; }
