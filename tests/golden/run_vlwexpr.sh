#!/usr/bin/env bash
# Golden tests of the expression driver: for each CASE.c in the folder, runs
#   vlwexpr $(cat CASE.args) CASE.c
# from the folder and compares standard output with CASE.out and standard
# error with CASE.err.
#
#   run_vlwexpr.sh VLWEXPR GOLDEN_DIR [--update]
set -uo pipefail
vlwexpr=$(realpath "$1")
golden=$(realpath "$2")
update=${3:-}

actual=$(mktemp -d)
trap 'rm -rf "$actual"' EXIT

passed=0
failed=0
cd "$golden"
for source in *.c; do
  case=${source%.c}
  args=()
  [ -f "$case.args" ] && read -r -a args <"$case.args"
  "$vlwexpr" "${args[@]}" "$source" >"$actual/$case.out" 2>"$actual/$case.err"
  status=$?
  if [ "$update" = --update ]; then
    cp "$actual/$case.out" "$actual/$case.err" .
    continue
  fi
  ok=1
  [ "$status" = 0 ] || { echo "$case: exit status $status"; ok=0; }
  diff -u "$case.out" "$actual/$case.out" || ok=0
  diff -u "$case.err" "$actual/$case.err" || ok=0
  if ((ok)); then
    passed=$((passed + 1))
  else
    echo "FAILED: $case"
    failed=$((failed + 1))
  fi
done
echo "vlwexpr golden: $passed passed, $failed failed"
((failed == 0))
