#!/usr/bin/env bash
# Expression parser cost on ordinary and hostile lines: for each case, parses
# a one-line file with `vlwexpr` RUNS times and prints the median processor
# time (user and system, process start included) and whether the line gave a
# tree. The parser bounds its work and its depth,
# so every case ends quickly (goal: each well under a second).
#
#   bench/exprparse/run.sh [RUNS]     (default 5; VLWEXPR=path overrides the tool)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-5}
vlwexpr=${VLWEXPR:-build/tools/vlwexpr}
[ -x "$vlwexpr" ] || bash scripts/build.sh normal >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Median processor time in milliseconds of parsing the file RUNS times.
median_ms() {
  local times=()
  for ((i = 0; i < runs; i++)); do
    times+=($(/usr/bin/time -f '%U %S' "$vlwexpr" "$1" 2>&1 >/dev/null | tail -1 |
      awk '{ printf "%d", ($1 + $2) * 1000 }'))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

run_case() {
  local name=$1 line=$2 file="$work/case.c"
  printf '%s\n' "$line" >"$file"
  local result
  result=$("$vlwexpr" "$file" 2>/dev/null | sed -n 2p)
  [ "$result" = "no tree" ] || result="tree"
  printf '%-34s %6s ms  %s\n' "$name" "$(median_ms "$file")" "$result"
}

repeat() { python3 -c "import sys; print(sys.argv[1] * int(sys.argv[2]), end='')" "$1" "$2"; }

echo "$runs runs each, median processor time of one vlwexpr run (start-up included)"
run_case "x = a + b * c;" "x = a + b * c;"
for n in 8 12 16 20; do
  run_case "$n nested parentheses" "$(repeat '(' "$n")1$(repeat ')' "$n");"
done
run_case "10,000 nested parentheses" "$(repeat '(' 10000)1$(repeat ')' 10000);"
run_case "10,000 nested calls" "$(repeat 'f(' 10000)1$(repeat ')' 10000);"
run_case "10,000 prefix minus" "$(repeat '- ' 10000)1;"
run_case "10,000 casts" "$(repeat '(int)' 10000)1;"
run_case "10,000 chained assignments" "$(repeat 'x = ' 10000)1;"
run_case "64 KB line a+a+...+a;" "a$(repeat '+a' 32767);"
