#!/usr/bin/env bash
# Golden tests of a command-line driver: for each CASE.EXT in the folder, runs
#   TOOL $(cat CASE.args) CASE.EXT
# from the folder and compares standard output with CASE.out, standard error
# with CASE.err and the exit status with CASE.status (0 when that file is
# missing). With a library set, a copy of it is the program directory.
# A case with CASE.setup gets a program directory of its own: the script runs
# in an empty temporary folder (LIBRARIES names the library set), builds what
# the case needs there and prints the program directory, relative to that
# folder, on standard output.
#
#   run_golden.sh TOOL GOLDEN_DIR EXT [LIBRARY_SET] [--update]
set -uo pipefail
tool=$(realpath "$1")
golden=$(realpath "$2")
ext=$3
shift 3
libraries=
update=
for arg in "$@"; do
  if [ "$arg" = --update ]; then update=1; else libraries=$(realpath "$arg"); fi
done

actual=$(mktemp -d)
program_dir=$(mktemp -d)
trap 'rm -rf "$actual" "$program_dir"' EXIT
if [ -n "$libraries" ]; then
  cp -r "$libraries"/. "$program_dir"/
  export VLW_PROGRAM_DIR=$program_dir/
fi

compare() {  # case: answers whether the actual results match the expected ones
  local case=$1 ok=1 expected_status=0
  [ -f "$case.status" ] && expected_status=$(cat "$case.status")
  diff -u "$case.out" "$actual/$case.out" || ok=0
  diff -u "$case.err" "$actual/$case.err" || ok=0
  if [ "$(cat "$actual/$case.status")" != "$expected_status" ]; then
    echo "$case: exit status $(cat "$actual/$case.status"), expected $expected_status"
    ok=0
  fi
  ((ok))
}

passed=0
failed=0
cd "$golden"
for source in *."$ext"; do
  case=${source%."$ext"}
  args=()
  [ -f "$case.args" ] && read -r -a args <"$case.args"
  case_env=()
  if [ -f "$case.setup" ]; then
    setup_dir=$(mktemp -d -p "$actual")
    relative=$(cd "$setup_dir" && LIBRARIES=$libraries bash "$golden/$case.setup") || {
      echo "FAILED: $case (setup)"
      failed=$((failed + 1))
      continue
    }
    case_env=("VLW_PROGRAM_DIR=$setup_dir/$relative/")
  fi
  env "${case_env[@]}" "$tool" "${args[@]}" "$source" >"$actual/$case.out" 2>"$actual/$case.err"
  echo $? >"$actual/$case.status"
  if [ -n "$update" ]; then
    cp "$actual/$case.out" "$actual/$case.err" .
    if [ "$(cat "$actual/$case.status")" = 0 ]; then rm -f "$case.status"; else cp "$actual/$case.status" .; fi
  elif compare "$case"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $case"
    failed=$((failed + 1))
  fi
done
echo "$(basename "$tool") golden: $passed passed, $failed failed"
((failed == 0))
