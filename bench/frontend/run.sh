#!/usr/bin/env bash
# Front-end speed against gcc: generates a macro-heavy C file of 10,000 lines,
# preprocesses it several times with `vlwpp --bare` and with `gcc -E -P`, and
# prints both median times, the ratio ours/gcc (goal: at most 0.5) and our
# lines per second.
#
#   bench/frontend/run.sh [RUNS]     (default 7; VLWPP=path overrides the tool)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-7}
vlwpp=${VLWPP:-build/tools/vlwpp}
[ -x "$vlwpp" ] || bash scripts/build.sh normal >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
input="$work/bench.c"
python3 bench/frontend/generate.py "$input" --lines 10000

# Median wall time in milliseconds of running the command RUNS times.
median_ms() {
  local times=() start end
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

# Both must give the same tokens (blanks aside), or the times mean nothing.
"$vlwpp" --bare "$input" 2>"$work/ours.err" | tr -d ' \t\n' >"$work/ours.txt" || { cat "$work/ours.err" >&2; exit 1; }
gcc -E -P "$input" | tr -d ' \t\n' >"$work/gcc.txt"
cmp -s "$work/ours.txt" "$work/gcc.txt" || { echo "vlwpp and gcc -E disagree on $input" >&2; exit 1; }

ours=$(median_ms "$vlwpp" --bare "$input")
gcc_ms=$(median_ms gcc -E -P "$input")
echo "input: $(wc -l <"$input") lines, $runs runs each"
echo "vlwpp --bare: ${ours} ms (median)"
echo "gcc -E -P:    ${gcc_ms} ms (median)"
awk -v a="$ours" -v b="$gcc_ms" 'BEGIN { printf "ratio ours/gcc: %.2f\n", (b > 0 ? a / b : 0) }'
awk -v lines="$(wc -l <"$input")" -v ms="$ours" 'BEGIN { printf "vlwpp lines per second: %d\n", (ms > 0 ? lines * 1000 / ms : 0) }'
