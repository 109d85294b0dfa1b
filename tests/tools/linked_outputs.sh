#!/usr/bin/env bash
# Every driver that writes a file keeps what the user made of its name: a
# symbolic link stays a link and its target takes the new bytes, a file with
# another hard link keeps it (both names show the new bytes), and a file the
# user may not replace is refused with a message naming it, its bytes kept.
# vlwcc also takes a source whose name is as long as a name may be (its
# outputs' temporaries fit where the outputs fit), and names the output
# whose name is longer than a name may be.
#
#   linked_outputs.sh TOOLS_DIR
set -u
tools=$1
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL $*" >&2
  failures=$((failures + 1))
}

printf '\tld a,5\n\tret\n' >"$work/code.asm"
printf '\x3e\x05\xc9' >"$work/code.img"
printf 'int main() { return 1; }\n' >"$work/p.c"
{ printf '00:0100[  3] -> 3e 05 c9 \r\n'; printf '*0000version=vlw\r\n'; } >"$work/p.rom"

# Each writer: a command that writes OUT (the word replaced by the name),
# and the output's name for vlwcc, which writes into a folder.
writers=(vlwasm vlwtriplets vlwrom vlwcc)
# same TOOL FILE WANT: whether FILE holds the writer's bytes WANT (vlwcc's
# image carries the compile's time stamp and CRC: its size is compared).
same() {
  if [ "$1" = vlwcc ]; then
    [ "$(stat -c %s "$2")" = "$(stat -c %s "$3")" ] && ! cmp -s "$2" <(printf old)
  else
    cmp -s "$2" "$3"
  fi
}
# run TOOL OUT: runs the writer with OUT as its output; its status.
run() {
  local tool=$1 out=$2
  case $tool in
    vlwasm) "$tools/vlwasm" --cpu z180 --bin "$out" "$work/code.asm" ;;
    vlwtriplets) "$tools/vlwtriplets" 0100 "$work/code.img" "$out" ;;
    # vlwrom writes beside its listing: OUT is the listing's image.
    vlwrom) cp "$work/p.rom" "${out%.*}.rom" && "$tools/vlwrom" "${out%.*}.rom" --kind bin ;;
    vlwcc) cp "$work/p.c" "$(dirname "$out")/src/p.c" 2>/dev/null ||
             { mkdir -p "$(dirname "$out")/src" && cp "$work/p.c" "$(dirname "$out")/src/p.c"; }
           "$tools/vlwcc" --out "$(dirname "$out")" "$(dirname "$out")/src/p.c" ;;
  esac >/dev/null 2>"$work/err"
}
# The output's name in a fresh folder: vlwrom's image is "<listing>.BIN",
# vlwcc's the targetless "p.bin".
name_of() {
  case $1 in
    vlwrom) echo p.BIN ;;
    vlwcc) echo p.bin ;;
    *) echo out.bin ;;
  esac
}

for tool in "${writers[@]}"; do
  name=$(name_of "$tool")
  # The bytes the writer makes, to a plain new file.
  mkdir -p "$work/$tool/plain"
  run "$tool" "$work/$tool/plain/$name" || { fail "$tool plain: $(head -1 "$work/err")"; continue; }
  want=$work/$tool/plain/$name

  # Through a symbolic link to a file in another folder.
  mkdir -p "$work/$tool/link" "$work/$tool/board"
  printf 'old' >"$work/$tool/board/image"
  ln -s ../board/image "$work/$tool/link/$name"
  if ! run "$tool" "$work/$tool/link/$name"; then
    fail "$tool link: $(head -1 "$work/err")"
  else
    [ -L "$work/$tool/link/$name" ] || fail "$tool link: the link became a file"
    [ "$(readlink "$work/$tool/link/$name")" = ../board/image ] || fail "$tool link: the link changed"
    same "$tool" "$work/$tool/board/image" "$want" || fail "$tool link: its target does not hold the new bytes"
  fi

  # A file with another hard link.
  mkdir -p "$work/$tool/hard"
  printf 'old' >"$work/$tool/board/second"
  ln "$work/$tool/board/second" "$work/$tool/hard/$name"
  if ! run "$tool" "$work/$tool/hard/$name"; then
    fail "$tool hard link: $(head -1 "$work/err")"
  else
    [ "$(stat -c %h "$work/$tool/hard/$name")" = 2 ] || fail "$tool hard link: the link was split"
    [ "$work/$tool/hard/$name" -ef "$work/$tool/board/second" ] || fail "$tool hard link: not the same file"
    same "$tool" "$work/$tool/board/second" "$want" || fail "$tool hard link: the other name shows the old bytes"
  fi

  # A file the user may not replace (the bits decide, for the superuser too).
  mkdir -p "$work/$tool/ro"
  printf 'kept' >"$work/$tool/ro/$name"
  chmod 444 "$work/$tool/ro/$name"
  if run "$tool" "$work/$tool/ro/$name"; then
    fail "$tool read-only: status 0"
  fi
  grep -q "$work/$tool/ro/$name.*read-only" "$work/err" ||
    fail "$tool read-only: no message naming the file: $(head -2 "$work/err" | tr '\n' ' ')"
  [ "$(cat "$work/$tool/ro/$name")" = kept ] || fail "$tool read-only: the file changed"
  for entry in "$work/$tool"/*/.??*; do
    [ -e "$entry" ] && fail "$tool: a temporary stayed: $entry"
  done
done

# Source names of 247 to 253 characters (".c" included): every output's name
# fits, and so must its temporary.
for length in 247 250 253; do
  dir=$work/long$length
  mkdir -p "$dir"
  source_name=$(printf 'x%.0s' $(seq $((length - 2)))).c
  cp "$work/p.c" "$dir/$source_name"
  if ! "$tools/vlwcc" --out "$dir/out" "$dir/$source_name" >/dev/null 2>"$work/err"; then
    fail "source name of $length characters: $(head -1 "$work/err")"
  elif [ ! -s "$dir/out/${source_name%.c}.bin" ]; then
    fail "source name of $length characters: no image"
  fi
done

# Names of 254 and 255 characters: the source fits, its outputs' names do
# not, and the message names the first output that cannot be made.
for length in 254 255; do
  dir=$work/long$length
  mkdir -p "$dir"
  source_name=$(printf 'x%.0s' $(seq $((length - 2)))).c
  cp "$work/p.c" "$dir/$source_name"
  "$tools/vlwcc" --out "$dir/out" "$dir/$source_name" >/dev/null 2>"$work/err"
  status=$?
  want="^vlwcc: 7015: $dir/out/${source_name%.c}.brk could not be written: its name is longer than its folder takes.\$"
  [ "$status" = 2 ] && grep -q "$want" "$work/err" ||
    fail "source name of $length characters: status $status, $(head -1 "$work/err")"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all cases passed"
