#!/usr/bin/env bash
# Front-end speed against gcc: generates a macro-heavy C file of 10,000 lines,
# checks that `vlwpp --bare` and `gcc -E -P` give the same tokens, then runs
# them in turn, several times, and prints both median processor and wall
# times, the median of the ratios ours/gcc taken pair by pair (goal: at most
# 0.35) and our lines per second.
#
#   bench/frontend/run.sh [RUNS]     (default 7; VLWPP=path overrides the tool)
#
# Without VLWPP it times the release build's tool (build-release, made by
# scripts/build.sh release when missing).
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-7}
if [ -n "${VLWPP:-}" ]; then
  vlwpp=$VLWPP
  timed="$vlwpp (given by VLWPP)"
else
  vlwpp=build-release/tools/vlwpp
  [ -x "$vlwpp" ] || bash scripts/build.sh release >/dev/null
  timed="$vlwpp (release build)"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
input="$work/bench.c"
python3 bench/frontend/generate.py "$input" --lines 10000

# Both must give the same tokens (blanks aside), or the times mean nothing.
"$vlwpp" --bare "$input" 2>"$work/ours.err" | tr -d ' \t\n' >"$work/ours.txt" || { cat "$work/ours.err" >&2; exit 1; }
gcc -E -P "$input" | tr -d ' \t\n' >"$work/gcc.txt"
cmp -s "$work/ours.txt" "$work/gcc.txt" || { echo "vlwpp and gcc -E disagree on $input" >&2; exit 1; }

echo "$vlwpp --bare $input" >"$work/ours.cmd"
echo "gcc -E -P $input" >"$work/gcc.cmd"
echo "timed: $timed"
echo "input: $(wc -l <"$input") lines, $runs pairs (ours, then gcc)"
python3 bench/paired.py "$runs" "$work/ours.cmd" "$work/gcc.cmd" | tee "$work/times.txt" |
  sed -e 's/^ours:/vlwpp --bare:/' -e 's/^peer:/gcc -E -P:   /' -e 's/^ratio ours\/peer/ratio ours\/gcc/'
ours=$(sed -n 's/^ours: processor \([0-9]*\) ms.*/\1/p' "$work/times.txt")
awk -v lines="$(wc -l <"$input")" -v ms="$ours" 'BEGIN { printf "vlwpp lines per second (processor time): %d\n", (ms > 0 ? lines * 1000 / ms : 0) }'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
