#!/usr/bin/env bash
# Speed of the text viewer over a 10,000-line file on Qt's offscreen
# platform, in an 800 x 600 window: the first paint of the view, a line and a
# page scroll with their repaint, a thumb jump to the end with its repaint,
# and a search for a word that is not in the file. The editor's Replace All
# without prompting over 10,000 occurrences in 10,000 lines, and the message
# window listing 1,000 diagnostics.
#
# Expected: first paint well under 50 ms; a line or page scroll under 5 ms;
# the jump under 10 ms; the search under 20 ms; Replace All under 30 ms;
# the listing under 50 ms.
#
#   bench/text/run.sh [benchmark options]     (VLW_BUILD_DIR names the build folder)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${VLW_BUILD_DIR:-build}
bench="$build/bench/text/text_bench"
if [ ! -x "$bench" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "${VLW_JOBS:-3}" --target text_bench >/dev/null
fi
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" "$@"
