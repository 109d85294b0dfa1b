#!/usr/bin/env bash
# Speed and memory of the editor's text model on generated C files of 10,000
# and 100,000 lines (the second stops at the 10,000-line limit with one
# notice): open, 10,000 mixed edits with undo markers, undo all, redo all,
# save (a whole-file replace, flushed to disk). Prints the times and, per
# case, the page-file size, the line table, the undo cells in use (at most
# 62.5 KB for all buffers), the cache (4.5 KB) and the peak resident size.
#
# Expected: open 10,000 lines under 20 ms; the 100,000-line file under
# 100 ms; edits, undo all and redo all each under 100 ms; save under 100 ms
# plus the flush.
#
#   bench/editcore/run.sh [benchmark options]     (VLW_BUILD_DIR names the build folder)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${VLW_BUILD_DIR:-build}
bench="$build/bench/editcore/editcore_bench"
if [ ! -x "$bench" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "${VLW_JOBS:-3}" --target editcore_bench >/dev/null
fi
"$bench" --benchmark_counters_tabular=true "$@"
