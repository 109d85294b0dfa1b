#!/usr/bin/env bash
# Runs an instrumented build's tools over the programs this repository
# carries, so that the release build can be compiled again with the profile
# those runs leave: vlwcc over the examples, the execution tests' programs
# and its golden cases; vlwdis over the images those compiles write and its
# golden cases; vlwpp over the same programs and its golden cases; vlwasm
# over its golden cases. Never the benchmarks' own programs: the
# release build would then be tuned to the figures it is timed by.
#
#   scripts/train_profile.sh TOOLS_DIR
#
# Every run's outcome is ignored: a program the fixture board refuses still
# trains the paths a user's mistakes take.
set -uo pipefail
cd "$(dirname "$0")/.."
tools=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The fixture board's program directory with the execution tests' checks
# library beside the others, as the execution harness lays it out.
cp -r tests/data/target "$work/program"
cp tests/exec/Exec.lib "$work/program/lib/"
printf 'lib/Exec.lib\tchecks of the execution tests\n' >>"$work/program/Lib.dir"
export VLW_PROGRAM_DIR=$work/program/

for source in examples/*.c tests/exec/programs/*.c tests/exec/low_ram/*.c tests/golden/vlwcc/*.c; do
  for cpu in z180 tarvex; do
    rm -rf "$work/out"
    "$tools/vlwcc" --cpu "$cpu" --out "$work/out" "$source" >/dev/null 2>&1
    for image in "$work"/out/*.bin; do
      [ -f "$image" ] && "$tools/vlwdis" --cpu "$cpu" "$image" >/dev/null 2>&1
    done
  done
  "$tools/vlwpp" "$source" >/dev/null 2>&1
done
for source in tests/golden/vlwdis/*.bin; do
  read -r -a options <"${source%.bin}.args"
  "$tools/vlwdis" "${options[@]}" "$source" >/dev/null 2>&1
done
# The golden cases' library set, copied: reading it writes index files.
cp -r tests/data/libs "$work/libs"
for source in tests/golden/vlwpp/*.c; do
  [ -f "${source%.c}.setup" ] && continue
  read -r -a options <"${source%.c}.args"
  VLW_PROGRAM_DIR=$work/libs/ "$tools/vlwpp" "${options[@]}" "$source" >/dev/null 2>&1
done
for source in tests/golden/vlwasm/*.asm; do
  read -r -a options <"${source%.asm}.args"
  "$tools/vlwasm" "${options[@]}" --bin "$work/out.bin" "$source" >/dev/null 2>&1
done
exit 0
