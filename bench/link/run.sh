#!/usr/bin/env bash
# Download speed of the target link: 256 KB of random bytes sent with
# DownloadFileToTarget to the simulated board, once over a pseudo-terminal
# paced like a 115200-baud line and once over TCP on 127.0.0.1.
#
#   bench/link/run.sh [KBYTES]     (default 256)
set -euo pipefail
cd "$(dirname "$0")/../.."
kbytes=${1:-256}
[ -x build/bench/link/link_bench ] && [ -x build/tools/vlwsim ] || bash scripts/build.sh normal >/dev/null
work=$(mktemp -d)
sim=""
cleanup() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Starts vlwsim with the arguments and waits for the line it prints.
start_sim() {
  build/tools/vlwsim "$@" >"$work/out" &
  sim=$!
  for _ in $(seq 100); do
    [ -s "$work/out" ] && break
    sleep 0.05
  done
  head -1 "$work/out"
}

stop_sim() {
  kill "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
  sim=""
}

device=$(start_sim --pty --baud 115200)
build/bench/link/link_bench --serial "$device" --kbytes "$kbytes"
stop_sim

port=$(start_sim --tcp 0)
build/bench/link/link_bench --tcp "$port" --kbytes "$kbytes"
stop_sim
