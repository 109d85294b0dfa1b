#!/usr/bin/env bash
# Library directory speed: builds a program directory with N small libraries
# (lower-case names, so that every upper-cased directory line must be matched
# without regard to case), lets a first run write their index files, then
# prints the median time of `vlwpp --bare` reading the directory again, for
# 250, 1,000 and 2,000 libraries (goal: 2,000 well under a second).
#
#   bench/libraries/run.sh [RUNS]     (default 5; VLWPP=path overrides the tool)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-5}
vlwpp=$(realpath "${VLWPP:-build/tools/vlwpp}")
[ -x "$vlwpp" ] || { bash scripts/build.sh normal >/dev/null; vlwpp=$(realpath build/tools/vlwpp); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo 'int main() { return 0; }' >"$work/main.c"

# Runs the command RUNS times; prints the median wall time and the median
# processor time (user + system), both in milliseconds. On a busy machine the
# processor time is the steadier figure.
median_ms() {
  local walls=() cpus=() line
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -o "$work/time" -f '%e %U %S' "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    line=$(tail -1 "$work/time")
    walls+=($(awk '{ printf "%d", $1 * 1000 }' <<<"$line"))
    cpus+=($(awk '{ printf "%d", ($2 + $3) * 1000 }' <<<"$line"))
  done
  local median='{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
  echo "$(printf '%s\n' "${walls[@]}" | sort -n | awk "$median") $(printf '%s\n' "${cpus[@]}" | sort -n | awk "$median")"
}

for count in 250 1000 2000; do
  program="$work/program$count"
  mkdir -p "$program/lib"
  for ((n = 0; n < count; n++)); do
    name=$(printf 'lib%04d' "$n")
    printf '/*** BeginHeader f%d */\nint f%d(void);\n/*** EndHeader */\nint f%d(void) { return %d; }\n' \
      "$n" "$n" "$n" "$n" >"$program/lib/$name.lib"
    echo "lib/$name" >>"$program/lib.dir"
  done
  VLW_PROGRAM_DIR="$program/" "$vlwpp" --bare "$work/main.c" >/dev/null 2>&1  # writes the index files
  indexes=$(find "$program/lib" -name '*.MD1' | wc -l)
  [ "$indexes" = "$count" ] || { echo "expected $count index files, found $indexes" >&2; exit 1; }
  read -r wall cpu < <(VLW_PROGRAM_DIR="$program/" median_ms "$vlwpp" --bare "$work/main.c")
  printf '%5d libraries: %5d ms wall, %5d ms processor (medians of %d runs)\n' "$count" "$wall" "$cpu" "$runs"
done
