#!/usr/bin/env bash
# Runs the random programs of any number of seeds on the Z180 and Tarvex
# models in every frame, several at once (tests/exec/random_programs_main.cpp):
#   scripts/random_programs.sh [--build DIR] --seeds 1-2000 --exprs 40 [--reduce] [--out DIR] ...
# or one expression written by hand over the programs' objects:
#   scripts/random_programs.sh --expr '(gc0 *= 3)' --set gc0=200
# It builds the runner and vlwcc in the build folder first (default build/,
# made by scripts/build.sh normal when missing). Failures and their programs
# go to DIR (default: the build folder's random_programs/), listed in
# failures.tsv. VLW_JOBS sets how many programs run at once (default: one a
# core).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
if [ "${1:-}" = --build ]; then
  dir=$2
  shift 2
fi
if [ ! -f "$dir/CMakeCache.txt" ]; then
  if [ "$dir" != build ]; then
    echo "random_programs.sh: $dir is no build folder" >&2
    exit 2
  fi
  bash scripts/build.sh normal
fi
cmake --build "$dir" --target random_programs vlwcc >/dev/null
exec "$dir/tests/exec/random_programs" --jobs "${VLW_JOBS:-$(nproc)}" --out "$dir/random_programs" "$@"
