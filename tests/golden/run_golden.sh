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
# Check lines in CASE.EXT, or in CASE.checks beside an input that cannot
# carry comments (see check_lines.sh), are checked too, against the standard
# output, the standard error or the files the tool wrote.
# --update writes the actual results as the expected ones, into GOLDEN_DIR or,
# with --update-into=DIR, into DIR (run_golden_in_copy.sh blesses the source
# folder that way while the tool runs in a copy).
#
#   run_golden.sh TOOL GOLDEN_DIR EXT [LIBRARY_SET] [--update | --update-into=DIR]
set -uo pipefail
tool=$(realpath "$1")
golden=$(realpath "$2")
ext=$3
shift 3
libraries=
update=
bless=$golden
for arg in "$@"; do
  case "$arg" in
    --update) update=1 ;;
    --update-into=*) update=1; bless=$(realpath "${arg#--update-into=}") ;;
    *) libraries=$(realpath "$arg") ;;
  esac
done
here=$(dirname "$(realpath "$0")")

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
  checked=1
  for checks in "$source" "$case.checks"; do
    [ -f "$checks" ] || continue
    bash "$here/check_lines.sh" "$checks" "$actual/$case.out" "$actual/$case.err" || checked=0
  done
  if [ -n "$update" ]; then
    cp "$actual/$case.out" "$actual/$case.err" "$bless"/
    if [ "$(cat "$actual/$case.status")" = 0 ]; then
      rm -f "$bless/$case.status"
    else
      cp "$actual/$case.status" "$bless"/
    fi
    if ((checked)); then passed=$((passed + 1)); else echo "FAILED: $case (check lines)"; failed=$((failed + 1)); fi
  elif compare "$case" && ((checked)); then
    passed=$((passed + 1))
  else
    echo "FAILED: $case"
    failed=$((failed + 1))
  fi
done
if [ -n "$update" ]; then
  echo "$(basename "$tool") golden: blessed into $bless; check lines: $passed passed, $failed failed"
else
  echo "$(basename "$tool") golden: $passed passed, $failed failed"
fi
((failed == 0))
