#!/usr/bin/env bash
# Configures and builds one configuration: build.sh [normal|sanitize|tsan|release]
# tsan builds only the link tests (label "link") and what they link or start.
# release builds only the tools the benchmarks time (vlwcc, vlwasm), fully
# optimised and without tests; CI does not build it.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-normal}
targets=()
case "$kind" in
  normal)   dir=build;      flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  sanitize) dir=build-asan; flags=(-DCMAKE_BUILD_TYPE=Debug -DVLW_SANITIZE=ON) ;;
  tsan)     dir=build-tsan; flags=(-DCMAKE_BUILD_TYPE=Debug -DVLW_TSAN=ON); targets=(--target link_checks) ;;
  release)  dir=build-release
            flags=(-DCMAKE_BUILD_TYPE=Release -DVLW_IPO=ON -DVLW_BUILD_TESTS=OFF)
            targets=(--target vlwcc vlwasm) ;;
  *) echo "usage: build.sh [normal|sanitize|tsan|release]" >&2; exit 2 ;;
esac
# A new build folder is compiled with clang when it is installed: it needs
# about half the processor time GCC needs for this tree. The release build
# keeps GCC, so that the benchmarks' figures stay comparable over time. CXX in
# the environment decides instead, and a folder keeps the compiler it was made
# with.
if [ "$kind" != release ] && [ -z "${CXX:-}" ] && [ ! -f "$dir/CMakeCache.txt" ] &&
  command -v clang++ >/dev/null && command -v clang >/dev/null; then
  flags+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
fi
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" -j "${VLW_JOBS:-$(nproc)}" "${targets[@]}"
