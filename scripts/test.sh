#!/usr/bin/env bash
# Builds the normal and the sanitizer configuration and runs every test in
# both, then the link tests under ThreadSanitizer. VLW_JOBS bounds the parallel
# compile and test jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=${VLW_JOBS:-$(nproc)}
logs=$(mktemp -d)
beside_pid=
trap '[ -n "$beside_pid" ] && kill "$beside_pid" 2>/dev/null; rm -rf "$logs"' EXIT
status=0

# A configuration's tests leave much of the machine idle (many of them wait on
# pseudo-terminals, timers and child programs), so the next configuration is
# built beside them at the lowest priority: the tests still get a processor
# whenever they want one, and the build takes what they leave.
build_beside() {
  nice -n 19 bash scripts/build.sh "$1" >"$logs/$1.log" 2>&1 &
  beside_pid=$!
}
# Waits for that build and shows its output; a failed build ends the run.
finish_beside() {
  local kind=$1 ok=0
  wait "$beside_pid" || ok=$?
  beside_pid=
  cat "$logs/$kind.log"
  if [ "$ok" != 0 ]; then
    echo "build ($kind) failed" >&2
    exit "$ok"
  fi
}

bash scripts/build.sh normal
build_beside sanitize
echo "== tests (normal) =="
ctest --test-dir build --output-on-failure -j "$jobs" || status=1
finish_beside sanitize

build_beside tsan
echo "== tests (sanitize) =="
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" || status=1
finish_beside tsan

echo "== tests (tsan, label link) =="
# ThreadSanitizer cannot map its shadow memory under some address-space
# randomisation settings; running without randomisation avoids that.
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  "${norandom[@]}" ctest --test-dir build-tsan -L link --output-on-failure -j "$jobs" || status=1
exit $status
