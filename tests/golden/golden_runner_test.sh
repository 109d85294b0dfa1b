#!/usr/bin/env bash
# Tests of the golden runner itself: --update through a copy blesses the
# source folder, and check lines fail when what they name is missing, on
# either output stream or in a written file.
#
#   golden_runner_test.sh VLWCC LIBRARY_SET
set -uo pipefail
here=$(dirname "$(realpath "$0")")
vlwcc=$(realpath "$1")
libraries=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

expect() {  # description, expected status (0 or 1), command...
  local what=$1 want=$2 got
  shift 2
  "$@" >"$work/log" 2>&1
  got=$?
  if { [ "$want" = 0 ] && [ "$got" != 0 ]; } || { [ "$want" != 0 ] && [ "$got" = 0 ]; }; then
    echo "FAILED: $what (status $got)"
    sed 's/^/  | /' "$work/log"
    failures=$((failures + 1))
  fi
}

# A tool that echoes its input and leaves a file beside it.
tool=$work/echo_tool
printf '#!/usr/bin/env bash\ncat "$1"\necho made >"${1%%.*}.made"\n' >"$tool"
chmod +x "$tool"

# --update through a copy re-blesses a changed golden in the source folder
# and leaves no file the tool made there.
cases=$work/cases
mkdir "$cases"
echo "new text" >"$cases/one.txt"
echo "old text" >"$cases/one.out"
: >"$cases/one.err"
expect "a stale golden fails" 1 bash "$here/run_golden_in_copy.sh" "$tool" "$cases" txt
expect "--update through a copy" 0 bash "$here/run_golden_in_copy.sh" "$tool" "$cases" txt --update
if [ "$(cat "$cases/one.out")" != "new text" ]; then
  echo "FAILED: --update left one.out as: $(cat "$cases/one.out")"
  failures=$((failures + 1))
fi
if [ -e "$cases/one.made" ]; then
  echo "FAILED: the tool's own file landed in the source folder"
  failures=$((failures + 1))
fi
expect "the re-blessed golden passes" 0 bash "$here/run_golden_in_copy.sh" "$tool" "$cases" txt

# Check lines against the map file vlwcc writes: a present line passes, a
# missing one or a forbidden one fails.
map_case() {  # check lines...
  rm -rf "$work/cc"
  mkdir "$work/cc"
  cp "$here/vlwcc/function."{args,out,err} "$work/cc/"
  { grep -v "// CHECK" "$here/vlwcc/function.c"; printf '%s\n' "$@"; } >"$work/cc/function.c"
}
map_case "// CHECK-FILE: out_function/function.map" "// CHECK: Root Code" "// CHECK: main"
expect "CHECK lines present in the map" 0 bash "$here/run_golden_in_copy.sh" "$vlwcc" "$work/cc" c "$libraries"
map_case "// CHECK-FILE: out_function/function.map" "// CHECK: no_such_symbol_anywhere"
expect "a CHECK line missing from the map" 1 bash "$here/run_golden_in_copy.sh" "$vlwcc" "$work/cc" c "$libraries"
map_case "// CHECK-FILE: out_function/function.map" "// CHECK-NOT: main"
expect "a CHECK-NOT line present in the map" 1 bash "$here/run_golden_in_copy.sh" "$vlwcc" "$work/cc" c "$libraries"
map_case "// CHECK-FILE: out_function/function.map" "// CHECK: main" "// CHECK: Root Code"
expect "CHECK lines out of order" 1 bash "$here/run_golden_in_copy.sh" "$vlwcc" "$work/cc" c "$libraries"
map_case "// CHECK-FILE: out_function/missing.map" "// CHECK: main"
expect "a CHECK-FILE naming no file" 1 bash "$here/run_golden_in_copy.sh" "$vlwcc" "$work/cc" c "$libraries"
map_case "// CHECK: program: result 0" "// CHECK-NOT: result 1"
expect "CHECK lines on standard output" 0 bash "$here/run_golden_in_copy.sh" "$vlwcc" "$work/cc" c "$libraries"

# Check lines on standard error, written as `;` comments or, beside an
# input that cannot carry comments, in a file of their own. The tool says one
# line on each stream and never echoes its input, so no check line can match
# itself.
talker=$work/talk_tool
printf '#!/usr/bin/env bash\necho "said on standard output"\necho "said on standard error" >&2\n' >"$talker"
chmod +x "$talker"
talk_case() {  # input extension, check lines...: for "bin" the lines go into said.checks beside a one-byte image
  local ext=$1 checks=$work/talk/said.$1
  shift
  rm -rf "$work/talk"
  mkdir "$work/talk"
  if [ "$ext" = bin ]; then
    printf '\0' >"$work/talk/said.bin"
    checks=$work/talk/said.checks
  fi
  printf '%s\n' "$@" >"$checks"
  echo "said on standard output" >"$work/talk/said.out"
  echo "said on standard error" >"$work/talk/said.err"
}
talk_case asm "; CHECK-STDERR:" "; CHECK: said on standard error"
expect "a ; CHECK line on standard error" 0 bash "$here/run_golden.sh" "$talker" "$work/talk" asm
talk_case asm "; CHECK: said on standard error"
expect "standard error's line looked for on standard output" 1 bash "$here/run_golden.sh" "$talker" "$work/talk" asm
talk_case asm "; CHECK-STDERR:" "; CHECK-NOT: standard error"
expect "a ; CHECK-NOT line present on standard error" 1 bash "$here/run_golden.sh" "$talker" "$work/talk" asm
talk_case asm "; CHECK-STDERR:" "; CHECK-STDOUT:" "; CHECK: said on standard output"
expect "CHECK-STDOUT goes back to standard output" 0 bash "$here/run_golden.sh" "$talker" "$work/talk" asm
talk_case bin "; CHECK-STDERR:" "; CHECK: said on standard error"
expect "check lines beside a binary input" 0 bash "$here/run_golden.sh" "$talker" "$work/talk" bin
talk_case bin "// CHECK: said nowhere"
expect "a failing check line beside a binary input" 1 bash "$here/run_golden.sh" "$talker" "$work/talk" bin

if ((failures)); then echo "golden runner: $failures failed"; exit 1; fi
echo "golden runner: passed"
