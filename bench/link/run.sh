#!/usr/bin/env bash
# Download speed of the target link: 256 KB of random bytes sent with
# DownloadFileToTarget to the simulated board, once over a pseudo-terminal
# paced like a 115200-baud line and once over TCP on 127.0.0.1.
#
#   bench/link/run.sh [KBYTES]     (default 256; VLW_BUILD_DIR names the build folder)
set -euo pipefail
cd "$(dirname "$0")/../.."
kbytes=${1:-256}
build=${VLW_BUILD_DIR:-build}
[ -x "$build/bench/link/link_bench" ] && [ -x "$build/tools/vlwsim" ] || bash scripts/build.sh normal >/dev/null
work=$(mktemp -d)
sim=""
cleanup() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Starts vlwsim with the arguments (its id in sim) and waits for the line it
# prints (in $work/out): on a loaded machine a sanitizer build can take
# seconds to get there, so the wait is long and an empty answer is an error.
start_sim() {
  # The last run's line must not be taken for this one's before the new
  # process has emptied the file.
  rm -f "$work/out"
  "$build/tools/vlwsim" "$@" >"$work/out" 2>"$work/err" &
  sim=$!
  for _ in $(seq 1200); do
    [ -s "$work/out" ] && return 0
    kill -0 "$sim" 2>/dev/null || break
    sleep 0.05
  done
  echo "run.sh: vlwsim $* printed nothing" >&2
  cat "$work/err" >&2
  exit 1
}

stop_sim() {
  kill "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
  sim=""
}

start_sim --pty --baud 115200
"$build/bench/link/link_bench" --serial "$(head -1 "$work/out")" --kbytes "$kbytes"
stop_sim

start_sim --tcp 0
"$build/bench/link/link_bench" --tcp "$(head -1 "$work/out")" --kbytes "$kbytes"
stop_sim
