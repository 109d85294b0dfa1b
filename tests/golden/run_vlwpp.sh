#!/usr/bin/env bash
# Golden tests of the preprocess driver: for each CASE.c in the folder, runs
#   vlwpp $(cat CASE.args) CASE.c
# from the folder, with the test library set as the program directory, and
# compares standard output with CASE.out, standard error with CASE.err and
# the exit status with CASE.status (0 when that file is missing).
#
#   run_vlwpp.sh VLWPP GOLDEN_DIR LIBRARY_SET [--update]
set -uo pipefail
vlwpp=$(realpath "$1")
golden=$(realpath "$2")
libraries=$(realpath "$3")
update=${4:-}

program_dir=$(mktemp -d)
actual=$(mktemp -d)
trap 'rm -rf "$program_dir" "$actual"' EXIT
cp -r "$libraries"/. "$program_dir"/
export VLW_PROGRAM_DIR=$program_dir/

passed=0
failed=0
cd "$golden"
for source in *.c; do
  case=${source%.c}
  args=()
  [ -f "$case.args" ] && read -r -a args <"$case.args"
  "$vlwpp" "${args[@]}" "$source" >"$actual/$case.out" 2>"$actual/$case.err"
  echo $? >"$actual/$case.status"
  if [ "$update" = --update ]; then
    cp "$actual/$case.out" "$actual/$case.err" .
    if [ "$(cat "$actual/$case.status")" = 0 ]; then rm -f "$case.status"; else cp "$actual/$case.status" .; fi
    continue
  fi
  expected_status=0
  [ -f "$case.status" ] && expected_status=$(cat "$case.status")
  ok=1
  diff -u "$case.out" "$actual/$case.out" || ok=0
  diff -u "$case.err" "$actual/$case.err" || ok=0
  if [ "$(cat "$actual/$case.status")" != "$expected_status" ]; then
    echo "$case: exit status $(cat "$actual/$case.status"), expected $expected_status"
    ok=0
  fi
  if ((ok)); then
    passed=$((passed + 1))
  else
    echo "FAILED: $case"
    failed=$((failed + 1))
  fi
done
echo "vlwpp golden: $passed passed, $failed failed"
((failed == 0))
