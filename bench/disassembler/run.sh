#!/usr/bin/env bash
# Disassembler speed against binutils: 1 MiB of compiled Z180 code (the
# compile bench's 30,000-line program compiled by vlwcc, without the gaps
# between its regions, repeated to 1 MiB) and 1 MiB of random bytes, each
# disassembled by `vlwdis --cpu z180` and by
# `z80-unknown-coff-objdump -D -b binary -m z180`, in pairs (ours, theirs,
# ours...); prints the median processor times and the median of the ratios
# ours/objdump pair by pair (goal: at most 0.3). Before timing it checks that
# both tools read every input whole and that vlwdis's rows list every byte of
# the input at consecutive addresses; with VLWDIS_REFERENCE=path it also
# checks that vlwdis writes the same listing as that binary on both inputs.
#
#   bench/disassembler/run.sh [RUNS]     (default 7; VLWDIS=path overrides the tool)
#
# Without VLWDIS it times the release build's tool (build-release, made by
# scripts/build.sh release when missing); the code is compiled by that
# build's vlwcc.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-7}
[ -x build-release/tools/vlwcc ] && [ -x build-release/tools/vlwdis ] || bash scripts/build.sh release >/dev/null
vlwcc=$(realpath build-release/tools/vlwcc)
if [ -n "${VLWDIS:-}" ]; then
  vlwdis=$(realpath "$VLWDIS")
  timed="$vlwdis (given by VLWDIS)"
else
  vlwdis=$(realpath build-release/tools/vlwdis)
  timed="$vlwdis (release build)"
fi
objdump=z80-unknown-coff-objdump
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 bench/compile/generate.py "$work/program.c" --lines 30000
"$vlwcc" --cpu z180 --out "$work/out" "$work/program.c" >/dev/null 2>&1 || { echo "vlwcc failed" >&2; exit 1; }
python3 bench/disassembler/generate.py code "$work/out/program.bin" "$work/code.bin"
python3 bench/disassembler/generate.py random "$work/random.bin"

# Both must read every input whole, or the times mean nothing.
for input in code random; do
  file="$work/$input.bin"
  "$vlwdis" --cpu z180 "$file" >"$work/$input.ours" || { echo "vlwdis failed on $input" >&2; exit 1; }
  "$objdump" -D -b binary -m z180 "$file" >"$work/$input.theirs" || { echo "objdump failed on $input" >&2; exit 1; }
  python3 - "$file" "$work/$input.ours" <<'EOF' || { echo "vlwdis does not list every byte of $input" >&2; exit 1; }
import sys
data = open(sys.argv[1], "rb").read()
listed = bytearray()
with open(sys.argv[2]) as rows:
    for row in rows:
        address, rest = row[:4], row[5:].split("\t", 1)[0]
        if int(address, 16) != len(listed) & 0xFFFF:
            sys.exit(f"row for {len(listed):#x} has address {address}")
        listed += bytes(int(b, 16) for b in rest.split())
sys.exit(0 if bytes(listed) == data else "listed bytes differ from the input")
EOF
  last=$(grep -E '^ *[0-9a-f]+:' "$work/$input.theirs" | tail -n 1 | sed -E 's/^ *([0-9a-f]+):.*/\1/')
  [ $((16#$last)) -ge $((1048576 - 8)) ] || { echo "objdump stopped early on $input (last row at $last)" >&2; exit 1; }
  if [ -n "${VLWDIS_REFERENCE:-}" ]; then
    "$VLWDIS_REFERENCE" --cpu z180 "$file" | cmp -s - "$work/$input.ours" ||
      { echo "vlwdis and $VLWDIS_REFERENCE disagree on $input" >&2; exit 1; }
    echo "$input: the same listing as $VLWDIS_REFERENCE"
  fi
done

echo "timed: $timed"
for input in code random; do
  file="$work/$input.bin"
  echo "$vlwdis --cpu z180 $file" >"$work/ours.cmd"
  echo "$objdump -D -b binary -m z180 $file" >"$work/theirs.cmd"
  echo "$input: 1 MiB, vlwdis $(wc -l <"$work/$input.ours") rows, objdump $(grep -cE '^ *[0-9a-f]+:' "$work/$input.theirs") rows, $runs pairs"
  python3 bench/paired.py "$runs" "$work/ours.cmd" "$work/theirs.cmd" | sed -e 's/^ours:/  vlwdis: /' -e 's/^peer:/  objdump:/' \
    -e 's/^ratio ours\/peer/  ratio vlwdis\/objdump/'
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
