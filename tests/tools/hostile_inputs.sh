#!/usr/bin/env bash
# Runs each command-line driver on inputs a careless or hostile user may give
# it (a directory, a device that never ends, an empty file, binary garbage, a
# cut listing, a bad option) and checks that it stops with the expected exit
# status and a one-line message naming the problem, within a memory bound.
#
#   hostile_inputs.sh TOOLS_DIR [--no-memory-bound]
#
# The memory bound (64 MB of address space) is left out under the address
# sanitizer, which reserves far more than that at start.
set -u
export LC_ALL=C  # byte patterns match bytes
tools=$1
bound=1
[ "${2:-}" = --no-memory-bound ] && bound=
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

mkdir "$work/dir"
: >"$work/empty.c"
printf 'int main() { return 0; }\n' >"$work/ok.c"
printf '\tnop\n' >"$work/nop.asm"
head -c 3000 /dev/urandom >"$work/garbage.bin"
printf '00:0085[  2] -> 00 00 \r\n' >"$work/cut.rom"
printf 'int x;\n#asm\n ld a,1\n' >"$work/open_asm.c"
printf 'int main()\n{\n int i;\n i = 3 \234\235 4;\n return i;\n}\n' >"$work/stray_bytes.c"
{ printf 'int main()\n{\n'; head -c 10000 /dev/zero | tr '\0' '{'; printf '\n return 0;\n}\n'; } >"$work/braces.c"

# case NAME EXPECTED_STATUS MESSAGE_PATTERN COMMAND...
case_() {
  local name=$1 want=$2 pattern=$3
  shift 3
  local status
  if [ -n "$bound" ]; then
    (ulimit -v 65536; timeout 20 "$@") >"$work/out" 2>"$work/err"
  else
    timeout 20 "$@" >"$work/out" 2>"$work/err"
  fi
  status=$?
  if [ "$status" != "$want" ] || ! grep -Eq -- "$pattern" "$work/err"; then
    echo "FAIL $name: status $status (want $want), stderr:" >&2
    head -5 "$work/err" >&2
    failures=$((failures + 1))
  fi
}

case_ "vlwdis directory" 2 "dir: is a directory" "$tools/vlwdis" --cpu z180 "$work/dir"
case_ "vlwdis device" 2 "/dev/zero: is not a regular file" "$tools/vlwdis" --cpu z180 /dev/zero
case_ "vlwasm directory" 2 "dir: is a directory" "$tools/vlwasm" --cpu z180 "$work/dir"
case_ "vlwasm device" 2 "/dev/zero: is not a regular file" "$tools/vlwasm" --cpu z180 /dev/zero
case_ "vlwasm unwritable binary" 1 "cannot write /proc/version" \
  "$tools/vlwasm" --cpu z180 --bin /proc/version "$work/nop.asm"
case_ "vlwpp directory" 2 "dir: is a directory" "$tools/vlwpp" --bare "$work/dir"
case_ "vlwexpr directory" 2 "dir: is a directory" "$tools/vlwexpr" "$work/dir"
case_ "vlwrom directory" 2 "dir: is a directory" "$tools/vlwrom" "$work/dir" --kind bin
case_ "vlwrom empty listing" 2 "empty.c: is empty" "$tools/vlwrom" "$work/empty.c" --kind bin
case_ "vlwrom cut listing" 2 "cut.rom: ends before its trailer" "$tools/vlwrom" "$work/cut.rom" --kind bin
case_ "vlwcc device" 2 "/dev/zero: is not a regular file" "$tools/vlwcc" --out "$work/o" /dev/zero
case_ "vlwcc directory" 2 "dir: is a directory" "$tools/vlwcc" --out "$work/o" "$work/dir"
case_ "vlwcc BIOS directory" 2 "dir: is a directory" "$tools/vlwcc" --bios "$work/dir" --out "$work/o" "$work/ok.c"
case_ "vlwcc libdir directory" 2 "dir: is a directory" "$tools/vlwcc" --libdir "$work/dir" --out "$work/o" "$work/ok.c"
case_ "vlwcc libdir binary" 2 "garbage.bin: is not a library directory file" \
  "$tools/vlwcc" --libdir "$work/garbage.bin" --out "$work/o" "$work/ok.c"
case_ "vlwcc empty file" 1 "^error: 785: " "$tools/vlwcc" --out "$work/o" "$work/empty.c"
case_ "vlwcc define without a name" 2 "usage: vlwcc" "$tools/vlwcc" -D =3 "$work/ok.c"

# vlwtriplets takes its input as the others do, never reading past the
# room below 8000 (a FIFO is refused, not waited on).
mkfifo "$work/fifo"
head -c 40000 /dev/zero >"$work/large.img"
printf '\x3e\x05' >"$work/small.img"
case_ "vlwtriplets directory" 1 "dir: is a directory" "$tools/vlwtriplets" 0 "$work/dir" "$work/t.bin"
case_ "vlwtriplets device" 1 "/dev/zero: is not a regular file" "$tools/vlwtriplets" 0 /dev/zero "$work/t.bin"
case_ "vlwtriplets FIFO" 1 "fifo: is not a regular file" "$tools/vlwtriplets" 0 "$work/fifo" "$work/t.bin"
case_ "vlwtriplets too large" 1 "large.img: the program reaches past 7FFF" \
  "$tools/vlwtriplets" 0 "$work/large.img" "$work/t.bin"
case_ "vlwtriplets past 7FFF" 1 "small.img: the program reaches past 7FFF" \
  "$tools/vlwtriplets" 7FFF "$work/small.img" "$work/t.bin"
case_ "vlwtriplets bad origin" 2 "bad origin 12G4 \\(a hexadecimal address below 8000\\)" \
  "$tools/vlwtriplets" 12G4 "$work/small.img" "$work/t.bin"
case_ "vlwtriplets origin too high" 2 "bad origin 8000" "$tools/vlwtriplets" 8000 "$work/small.img" "$work/t.bin"
case_ "vlwtriplets missing input" 1 "missing.img: no such file" \
  "$tools/vlwtriplets" 0 "$work/missing.img" "$work/t.bin"
[ -e "$work/t.bin" ] && { echo "FAIL vlwtriplets: a refused input left an output" >&2; failures=$((failures + 1)); }

# An input larger than any board image (1 MB of memory), or than any
# listing of one, is refused before it is read (the files hold no blocks).
truncate -s $((0x100000 + 1)) "$work/huge.bin"
truncate -s 200M "$work/huge.rom"
case_ "vlwdis larger than any image" 2 "huge.bin: is larger than 1048576 bytes \\(no board image is\\)" \
  "$tools/vlwdis" --cpu z180 "$work/huge.bin"
case_ "vlwrom larger than any listing" 2 \
  "huge.rom: is larger than 23068672 bytes \\(no listing of a board image is\\)" \
  "$tools/vlwrom" "$work/huge.rom" --kind bin
case_ "vlwdis FIFO" 2 "fifo: is not a regular file" "$tools/vlwdis" --cpu z180 "$work/fifo"
case_ "vlwrom FIFO" 2 "fifo: is not a regular file" "$tools/vlwrom" "$work/fifo" --kind bin

# vlwcc on output folders no system takes: a name longer than a folder's
# names may be, and a path longer than a path may be.
long_name=$(printf 'n%.0s' $(seq 300))
long_path=$work
while [ ${#long_path} -le 4200 ]; do long_path=$long_path/$(printf 'd%.0s' $(seq 200)); done
case_ "vlwcc output folder name too long" 2 "cannot make the folder $work/$long_name: File name too long" \
  "$tools/vlwcc" --out "$work/$long_name" "$work/ok.c"
case_ "vlwcc output path too long" 2 "cannot make the folder $work/d+/.*: File name too long" \
  "$tools/vlwcc" --out "$long_path" "$work/ok.c"

# at_most NAME PATTERN MAX: the last case's standard error holds at most MAX
# lines matching PATTERN.
at_most() {
  local count
  count=$(grep -Eac -- "$2" "$work/err")
  if [ "$count" -gt "$3" ]; then
    echo "FAIL $1: $count lines match '$2' (at most $3)" >&2
    failures=$((failures + 1))
  fi
}

case_ "vlwcc libdir text" 2 "ok.c: is not a library directory file" \
  "$tools/vlwcc" --libdir "$work/ok.c" --out "$work/o" "$work/ok.c"
case_ "vlwpp unclosed asm" 1 "open_asm.c:2:1: 2091: " "$tools/vlwpp" --bare "$work/open_asm.c"
# The expression compiler reports the bytes at their place, named escaped
# (the expression parser's lexer says nothing of its own).
case_ "vlwcc stray bytes" 1 "stray_bytes.c:4:[0-9]+: 493: Undefined name '\\\\x9c\\\\x9d'" \
  "$tools/vlwcc" --out "$work/o" "$work/stray_bytes.c"
at_most "vlwcc stray bytes: no raw lexer text" 'invalid token' 0
at_most "vlwcc stray bytes: bytes shown escaped" $'[\x80-\xff]' 0
case_ "vlwcc garbage source" 1 "^error garbage.bin:" "$tools/vlwcc" --out "$work/o" "$work/garbage.bin"
at_most "vlwcc garbage source: no raw lexer text" 'invalid token' 0
case_ "vlwcc cut line of braces" 1 "braces.c:3:250: 2140: " "$tools/vlwcc" --out "$work/o" "$work/braces.c"
at_most "vlwcc cut line of braces: one unclosed block a line" "braces.c:3:[0-9]+: 2087: " 1

# A listing on standard output that cannot be written (a full disk).
to_full=(bash -c '"$@" >/dev/full' to_full)
printf '\x3e\x05\xc9' >"$work/code.bin"
case_ "vlwasm listing on a full disk" 3 "^vlwasm: the listing could not be written$" \
  "${to_full[@]}" "$tools/vlwasm" --cpu z180 "$work/nop.asm"
case_ "vlwpp lines on a full disk" 3 "^vlwpp: the listing could not be written$" \
  "${to_full[@]}" "$tools/vlwpp" --bare "$work/ok.c"
case_ "vlwdis listing on a full disk" 3 "^vlwdis: the listing could not be written$" \
  "${to_full[@]}" "$tools/vlwdis" --cpu z180 "$work/code.bin"
# The results of the others on standard output.
printf 'a + b\n' >"$work/expr.c"
{ printf '00:0000[  3] -> 3e 05 c9 \r\n'; printf '*0000version=vlw\r\n'; } >"$work/ok.rom"
case_ "vlwcc results on a full disk" 3 "^vlwcc: the standard output could not be written: No space left on device$" \
  "${to_full[@]}" "$tools/vlwcc" --out "$work/o" "$work/ok.c"
case_ "vlwrom results on a full disk" 9 "^vlwrom: the standard output could not be written: No space left on device$" \
  "${to_full[@]}" "$tools/vlwrom" "$work/ok.rom" --kind bin
case_ "vlwexpr trees on a full disk" 3 "^vlwexpr: the standard output could not be written" \
  "${to_full[@]}" "$tools/vlwexpr" "$work/expr.c"
case_ "vlwsim port on a full disk" 3 "^vlwsim: the standard output could not be written: No space left on device$" \
  "${to_full[@]}" "$tools/vlwsim" --tcp 0

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed" >&2
  exit 1
fi
echo "all cases passed"
