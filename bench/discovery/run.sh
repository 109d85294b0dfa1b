#!/usr/bin/env bash
# Memory of the simulated board's discovery responder under a flood:
# vlwsim --tcp 0 --discovery 0 takes COUNT discovery requests from this
# machine (default 1,000,000), each answered; then its peak resident size
# (VmHWM) is printed, and the script fails when it passes LIMIT_KB (default
# 20 MB). The sender paces itself by the replies, so every request is taken.
#
#   bench/discovery/run.sh [COUNT] [LIMIT_KB]   (VLW_BUILD_DIR names the build folder)
set -euo pipefail
cd "$(dirname "$0")/../.."
count=${1:-1000000}
limit=${2:-20480}
build=${VLW_BUILD_DIR:-build}
[ -x "$build/tools/vlwsim" ] || bash scripts/build.sh normal >/dev/null
work=$(mktemp -d)
sim=""
cleanup() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$build/tools/vlwsim" --tcp 0 --discovery 0 >"$work/out" 2>"$work/err" &
sim=$!
for _ in $(seq 1200); do
  [ "$(wc -l <"$work/out")" -ge 2 ] && break
  kill -0 "$sim" 2>/dev/null || break
  sleep 0.05
done
port=$(sed -n 2p "$work/out")
[ -n "$port" ] || { echo "run.sh: vlwsim printed no discovery port" >&2; cat "$work/err" >&2; exit 1; }

kb() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$sim/status"; }
before=$(kb VmRSS)

python3 - "$port" "$count" <<'PY'
import socket, sys, time
port, count = int(sys.argv[1]), int(sys.argv[2])
replies = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
replies.bind(("127.0.0.1", port + 1))
replies.settimeout(10)
sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
request = bytes([1, 0, 0, 1]) + b"bench".ljust(80, b"\0")
sent = answered = 0
start = time.monotonic()
# At most a window of requests on their way: the responder's socket buffer
# holds them, so none is dropped.
while answered < count:
    while sent < count and sent - answered < 64:
        sender.sendto(request, ("127.0.0.1", port))
        sent += 1
    try:
        replies.recv(128)
    except socket.timeout:
        sys.exit(f"run.sh: no reply after {answered} of {count} requests")
    answered += 1
print(f"{count} requests answered in {time.monotonic() - start:.1f} s")
PY

echo "vlwsim resident: $before kB before, $(kb VmRSS) kB after, peak $(kb VmHWM) kB (limit $limit kB)"
[ "$(kb VmHWM)" -le "$limit" ] || { echo "run.sh: the responder's memory passes the limit" >&2; exit 1; }
