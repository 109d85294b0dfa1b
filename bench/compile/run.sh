#!/usr/bin/env bash
# Compile speed on programs of real size: generates board-dialect programs of
# 2,500, 10,000 and 30,000 lines, checks that vlwcc compiles each without an
# error on both processors and writes every image, then times the Z180
# compile of each (the BIOS compile included) and prints lines per second and
# the cost per line. The cost per line leaves out the fixed cost of a compile
# (a program of one function, timed the same way), so that it shows how the
# cost grows with the size. With --peer it also times `gcc -O0 -c` on the same
# programs (board directives made comments) and prints the ratio of the times.
#
#   bench/compile/run.sh [--peer] [RUNS]     (default 5; VLWCC=path overrides the tool)
#
# Without VLWCC it times the release build's compiler (build-release, made by
# scripts/build.sh release when missing).
set -euo pipefail
cd "$(dirname "$0")/../.."
peer=0
if [ "${1:-}" = "--peer" ]; then peer=1; shift; fi
runs=${1:-5}
if [ -n "${VLWCC:-}" ]; then
  vlwcc=$VLWCC
  build="given by VLWCC"
else
  vlwcc=build-release/tools/vlwcc
  [ -x "$vlwcc" ] || bash scripts/build.sh release >/dev/null
  build="release build"
fi
vlwcc=$(realpath "$vlwcc")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sizes=(2500 10000 30000)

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

# Compiles FILE for CPU into DIR and fails unless it gave no error and wrote
# the program's listing, map, breakpoint and image files.
compile_clean() {
  local cpu=$1 file=$2 dir=$3 stem
  stem=$(basename "${file%.c}")
  mkdir -p "$dir"
  if ! "$vlwcc" --cpu "$cpu" --out "$dir" "$file" >"$dir/out.txt" 2>"$dir/err.txt" ||
    grep -q '^error' "$dir/err.txt"; then
    echo "$cpu: $(basename "$file") does not compile cleanly ($(grep -c '^error' "$dir/err.txt") errors):" >&2
    sed 's/^[^ ]* [^ ]* //' "$dir/err.txt" | sort | uniq -c | sort -rn | head -5 >&2
    return 1
  fi
  for ext in rom map brk bin HEX BDL HDL; do
    [ -s "$dir/$stem.$ext" ] || { echo "$cpu: $stem.$ext not written" >&2; return 1; }
  done
}

python3 bench/compile/generate.py "$work/p0.c" --lines 1
for n in "${sizes[@]}"; do
  python3 bench/compile/generate.py "$work/p$n.c" --lines "$n"
  python3 bench/compile/generate.py "$work/g$n.c" --lines "$n" --gcc
done

failed=0
for n in "${sizes[@]}"; do
  for cpu in z180 tarvex; do
    compile_clean "$cpu" "$work/p$n.c" "$work/out-$cpu-$n" || failed=1
  done
done
[ "$failed" = 0 ] || exit 1
echo "every program compiles on both processors without an error and writes every image"

echo "timed: $vlwcc ($build)"
base=$(median_ms "$vlwcc" --cpu z180 --out "$work/out-base" "$work/p0.c")
echo "fixed cost of a compile (BIOS and a one-function program): ${base} ms"
printf '%-7s %9s %12s %18s' lines "vlwcc ms" "lines/s" "us/line (no fixed)"
[ "$peer" = 1 ] && printf ' %11s %13s' "gcc -O0 ms" "ratio ours/gcc"
printf '\n'
for n in "${sizes[@]}"; do
  lines=$(wc -l <"$work/p$n.c")
  ours=$(median_ms "$vlwcc" --cpu z180 --out "$work/out-time" "$work/p$n.c")
  awk -v n="$lines" -v t="$ours" -v b="$base" 'BEGIN {
    printf "%-7d %9d %12d %18.2f", n, t, (t > 0 ? n * 1000 / t : 0), (t - b) * 1000 / n }'
  if [ "$peer" = 1 ]; then
    theirs=$(median_ms gcc -O0 -c "$work/g$n.c" -o "$work/g$n.o")
    awk -v a="$ours" -v b="$theirs" 'BEGIN { printf " %11d %13.2f", b, (b > 0 ? a / b : 0) }'
  fi
  printf '\n'
done
