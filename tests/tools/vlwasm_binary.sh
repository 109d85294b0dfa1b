#!/usr/bin/env bash
# vlwasm --bin: the binary holds exactly the assembled bytes whatever the file
# held before (longer, shorter, nothing), a device takes them as they come,
# and a file that cannot be made is reported. On a full disk the file keeps
# its old bytes, and nothing is left beside it.
#
#   vlwasm_binary.sh VLWASM
set -u
vlwasm=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

printf '\tnop\n\tret\n' >"$work/short.asm"
printf '\tld hl,0x1234\n\tld a,5\n\tret\n' >"$work/long.asm"
printf '\x00\xc9' >"$work/short.want"
printf '\x21\x34\x12\x3e\x05\xc9' >"$work/long.want"

# assemble NAME SOURCE BINARY WANT: the binary must equal WANT byte for byte
assemble() {
  local name=$1 source=$2 binary=$3 want=$4
  if ! "$vlwasm" --cpu z180 --bin "$binary" "$source" >/dev/null 2>"$work/err"; then
    echo "FAIL $name: vlwasm failed: $(head -1 "$work/err")" >&2
    failures=$((failures + 1))
  elif ! cmp -s "$binary" "$want"; then
    echo "FAIL $name: binary $(od -An -tx1 "$binary" | head -2), want $(od -An -tx1 "$want")" >&2
    failures=$((failures + 1))
  fi
}

assemble "new file" "$work/short.asm" "$work/out.bin" "$work/short.want"
head -c 5000 /dev/urandom >"$work/out.bin"
assemble "over a longer file" "$work/short.asm" "$work/out.bin" "$work/short.want"
assemble "over a shorter file" "$work/long.asm" "$work/out.bin" "$work/long.want"
assemble "same again" "$work/long.asm" "$work/out.bin" "$work/long.want"

if ! "$vlwasm" --cpu z180 --bin /dev/null "$work/long.asm" >/dev/null 2>"$work/err"; then
  echo "FAIL device: $(head -1 "$work/err")" >&2
  failures=$((failures + 1))
fi
"$vlwasm" --cpu z180 --bin "$work/missing/out.bin" "$work/long.asm" >/dev/null 2>"$work/err"
status=$?
if [ "$status" != 1 ] || ! grep -q "cannot write $work/missing/out.bin" "$work/err"; then
  echo "FAIL missing folder: status $status, $(head -1 "$work/err")" >&2
  failures=$((failures + 1))
fi

# A disk that takes 8 KB more (a limit on the size of a file written) and a
# binary of 40 KB over an old one of 100 bytes.
mkdir "$work/full"
head -c 100 /dev/urandom >"$work/full/out.bin"
cp "$work/full/out.bin" "$work/old.bin"
yes $'\tld hl,0x1234' | head -n 13000 >"$work/large.asm"
(
  ulimit -f 8
  exec "$vlwasm" --cpu z180 --bin "$work/full/out.bin" "$work/large.asm"
) >/dev/null 2>"$work/err"
status=$?
if [ "$status" != 1 ] || ! grep -q "cannot write $work/full/out.bin" "$work/err"; then
  echo "FAIL full disk: status $status, $(head -1 "$work/err")" >&2
  failures=$((failures + 1))
fi
if ! cmp -s "$work/full/out.bin" "$work/old.bin" || [ "$(ls "$work/full")" != out.bin ]; then
  echo "FAIL full disk: the old binary was not kept alone: $(ls -l "$work/full" | tail -n +2 | tr '\n' ' ')" >&2
  failures=$((failures + 1))
fi

[ "$failures" = 0 ] && echo "vlwasm binary output: all cases pass"
exit $((failures > 0))
