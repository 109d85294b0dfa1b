#!/usr/bin/env bash
# Configures and builds one configuration: build.sh [normal|sanitize|tsan]
# tsan builds only the link tests (label "link") and what they link or start.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-normal}
targets=()
case "$kind" in
  normal)   dir=build;      flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  sanitize) dir=build-asan; flags=(-DCMAKE_BUILD_TYPE=Debug -DVLW_SANITIZE=ON) ;;
  tsan)     dir=build-tsan; flags=(-DCMAKE_BUILD_TYPE=Debug -DVLW_TSAN=ON); targets=(--target link_checks) ;;
  *) echo "usage: build.sh [normal|sanitize|tsan]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" -j "${VLW_JOBS:-$(nproc)}" "${targets[@]}"
