#!/usr/bin/env bash
# Every driver run as a user runs it under a limit on the size of a file it
# may write (ulimit -f 16, no signal set aside by this script): a write past
# the limit fails as on a full disk. The driver says which output could not
# be written and why, ends with a non-zero status, leaves the outputs of an
# earlier run byte for byte and no temporary beside them.
#
#   file_size_limit.sh TOOLS_DIR
set -u
export LC_ALL=C
tools=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL $*" >&2
  failures=$((failures + 1))
}

# Inputs whose outputs pass 16 KB: a program of a large table, 20 KB of
# assembled code, a listing of 20,000 bytes, a bootstrap program of 8 KB
# (three bytes of cold loader for each).
{
  echo 'const char table[] = {'
  yes '1, 2, 3, 4, 5, 6, 7, 8, 9, 10,' | head -n 1200
  echo '0 };'
  echo 'int main() { return table[3]; }'
} >"$work/large.c"
yes $'\tld hl,0x1234' | head -n 7000 >"$work/large.asm"
awk 'BEGIN {
  for (record = 0; record < 50; ++record) {
    printf "00:%04x[190] -> ", record * 400
    for (i = 0; i < 400; ++i) {
      printf "%02x ", (record + i) % 256
      if (i % 16 == 15 && i != 399) printf "\r\n                "
    }
    printf "\r\n"
  }
  printf "*0000version=vlw\r\n"
}' >"$work/large.rom"
head -c 8000 /dev/urandom >"$work/large.img"

# Each case: NAME, the output whose write fails, the command (OUT stands for
# the folder of the outputs), the status wanted (vlwrom: the image writer's
# step that failed).
cases=(
  "vlwcc|OUT/large.|$tools/vlwcc --out OUT $work/large.c|1"
  "vlwasm|OUT/large.bin|$tools/vlwasm --cpu z180 --bin OUT/large.bin $work/large.asm|1"
  "vlwrom|OUT/large.|$tools/vlwrom OUT/large.rom --kind bin|4"
  "vlwtriplets|OUT/coldload.bin|$tools/vlwtriplets 0 $work/large.img OUT/coldload.bin|1"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name output command want <<<"$entry"
  out=$work/$name
  mkdir "$out"
  cp "$work/large.rom" "$out/large.rom"
  # The earlier outputs: a run without the limit.
  ${command//OUT/$out} >/dev/null 2>"$work/err" || { fail "$name without a limit: $(head -1 "$work/err")"; continue; }
  cp -r "$out" "$work/before"
  (
    ulimit -f 16
    exec ${command//OUT/$out}
  ) >/dev/null 2>"$work/err"
  status=$?
  [ "$status" = "$want" ] || fail "$name: status $status (want $want): $(head -3 "$work/err")"
  grep -q "${output//OUT/$out}.*File too large" "$work/err" || fail "$name: no message naming the output: $(head -3 "$work/err")"
  diff -r "$work/before" "$out" >/dev/null || fail "$name: the earlier outputs changed: $(diff -rq "$work/before" "$out" | head -3)"
  hidden=$(find "$out" -name '.*' | head -3)
  [ -z "$hidden" ] || fail "$name: a temporary was left: $hidden"
  rm -rf "$work/before"
done

# A listing on standard output that reaches the limit: the driver says its
# output could not be written.
(
  ulimit -f 16
  exec "$tools/vlwdis" --cpu z180 "$work/large.img"
) >"$work/listing" 2>"$work/err"
status=$?
[ "$status" = 3 ] && grep -q "^vlwdis: the listing could not be written$" "$work/err" ||
  fail "vlwdis: status $status (want 3): $(head -3 "$work/err")"

[ "$failures" = 0 ] && echo "file size limit: all cases pass"
exit $((failures > 0))
