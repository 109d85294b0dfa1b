#!/usr/bin/env bash
# Golden tests of the disassembler driver: for each CASE.bin in the folder, runs
#   vlwdis $(cat CASE.args) CASE.bin
# from the folder, and
# compares standard output with CASE.out, standard error with CASE.err and
# the exit status with CASE.status (0 when that file is missing).
#
#   run_vlwdis.sh VLWDIS GOLDEN_DIR [--update]
set -uo pipefail
vlwdis=$(realpath "$1")
golden=$(realpath "$2")
update=${3:-}

actual=$(mktemp -d)
trap 'rm -rf "$actual"' EXIT

passed=0
failed=0
cd "$golden"
for source in *.bin; do
  case=${source%.bin}
  args=()
  [ -f "$case.args" ] && read -r -a args <"$case.args"
  "$vlwdis" "${args[@]}" "$source" >"$actual/$case.out" 2>"$actual/$case.err"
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
echo "vlwdis golden: $passed passed, $failed failed"
((failed == 0))
