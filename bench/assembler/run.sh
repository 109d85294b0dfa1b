#!/usr/bin/env bash
# Assembler speed against binutils: generates 100,000 lines of mixed Z180
# assembly in files that fit the root region, checks that vlwasm and
# z80-unknown-coff-as + objcopy give the same bytes for every file, then
# assembles all files with each in turn, several times, and prints the median
# processor and wall times of both and the median of the ratios ours/binutils
# taken pair by pair (goal: at most 0.4).
#
#   bench/assembler/run.sh [RUNS]     (default 7; VLWASM=path overrides the tool)
#
# Without VLWASM it times the release build's tool (build-release, made by
# scripts/build.sh release when missing).
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-7}
if [ -n "${VLWASM:-}" ]; then
  vlwasm=$VLWASM
  timed="$vlwasm (given by VLWASM)"
else
  vlwasm=build-release/tools/vlwasm
  [ -x "$vlwasm" ] || bash scripts/build.sh release >/dev/null
  timed="$vlwasm (release build)"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/assembler/generate.py "$work"
files=("$work"/*.asm)

ours_all() {
  for f in "${files[@]}"; do "$vlwasm" --cpu z180 --bin "${f%.asm}.ours" "$f" >/dev/null 2>&1 || return 1; done
}
binutils_all() {
  for f in "${files[@]}"; do
    z80-unknown-coff-as -march=z180 -o "${f%.asm}.o" "$f" &&
      z80-unknown-coff-objcopy -O binary "${f%.asm}.o" "${f%.asm}.theirs" || return 1
  done
}

# Both must give the same bytes, or the times mean nothing.
ours_all || { echo "vlwasm failed" >&2; exit 1; }
binutils_all || { echo "binutils failed" >&2; exit 1; }
for f in "${files[@]}"; do
  cmp -s "${f%.asm}.ours" "${f%.asm}.theirs" || { echo "vlwasm and binutils disagree on $(basename "$f")" >&2; exit 1; }
done

# The command lists of both sides, then their median times.
for f in "${files[@]}"; do
  echo "$vlwasm --cpu z180 --bin ${f%.asm}.ours $f"
done >"$work/ours.cmd"
for f in "${files[@]}"; do
  echo "z80-unknown-coff-as -march=z180 -o ${f%.asm}.o $f"
  echo "z80-unknown-coff-objcopy -O binary ${f%.asm}.o ${f%.asm}.theirs"
done >"$work/theirs.cmd"
echo "timed: $timed"
echo "input: $(cat "${files[@]}" | wc -l) lines in ${#files[@]} files, $runs pairs (ours, then binutils)"
python3 bench/paired.py "$runs" "$work/ours.cmd" "$work/theirs.cmd" |
  sed -e 's/^ours:/vlwasm:       /' -e 's/^peer:/as + objcopy: /' -e 's/^ratio ours\/peer/ratio ours\/binutils/'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
