#!/usr/bin/env bash
# Configures and builds one configuration: build.sh [normal|sanitize|tsan|ledger|release]
# tsan builds only the link tests (label "link") and what they link or start.
# ledger builds the tools with the code generator's operand ledger and only
# the execution tests (label "exec") and the code generator's own tests.
# release builds only the tools the benchmarks time (vlwcc, vlwasm, vlwdis,
# vlwpp), fully optimised from a training run's profile and without tests;
# CI does not build it.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-normal}
targets=()
case "$kind" in
  normal)   dir=build;      flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  sanitize) dir=build-asan; flags=(-DCMAKE_BUILD_TYPE=Debug -DVLW_SANITIZE=ON) ;;
  tsan)     dir=build-tsan; flags=(-DCMAKE_BUILD_TYPE=Debug -DVLW_TSAN=ON); targets=(--target link_checks) ;;
  ledger)   dir=build-ledger
            flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVLW_OPERAND_LEDGER=ON)
            targets=(--target exec_checks codegen_tests) ;;
  release)  dir=build-release
            flags=(-DCMAKE_BUILD_TYPE=Release -DVLW_IPO=ON -DVLW_BUILD_TESTS=OFF)
            targets=(--target vlwcc vlwasm vlwdis vlwpp) ;;
  *) echo "usage: build.sh [normal|sanitize|tsan|ledger|release]" >&2; exit 2 ;;
esac
# A new build folder is compiled with clang when it is installed: it needs
# about half the processor time GCC needs for this tree. The release build
# is always GCC's (its profile flags below are GCC's), so that the benchmarks'
# figures also stay comparable over time. CXX in the environment decides
# instead for the others, and a folder keeps the compiler it was made with.
if [ "$kind" != release ] && [ -z "${CXX:-}" ] && [ ! -f "$dir/CMakeCache.txt" ] &&
  command -v clang++ >/dev/null && command -v clang >/dev/null; then
  flags+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
fi
# The release build is guided by a profile: GCC first builds instrumented
# tools (build-release-train), scripts/train_profile.sh runs them over the
# repository's own programs, and the release tools are then compiled with
# the counts those runs left: hot paths laid out together, branches ordered
# by how they went, inlining and unrolling where the time is spent. That
# takes about a tenth off the tools' processor time against the same build
# without a profile, with the same outputs. Code the training never reached
# is still optimised for speed (partial training), so that a program unlike
# the training set loses nothing. The counts are named after the object
# files relative to their build folder, so that both folders find them.
if [ "$kind" = release ]; then
  train=build-release-train
  profile=$PWD/$train/profile
  generate="-fprofile-generate=$profile -fprofile-update=single -fprofile-prefix-path=$PWD/$train"
  cmake -S . -B "$train" -G Ninja "${flags[@]}" -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
    "-DCMAKE_C_FLAGS=$generate" "-DCMAKE_CXX_FLAGS=$generate" >/dev/null
  cmake --build "$train" -j "${VLW_JOBS:-$(nproc)}" "${targets[@]}"
  rm -rf "$profile"
  bash scripts/train_profile.sh "$train/tools"
  compgen -G "$profile/*.gcda" >/dev/null ||
    echo "build.sh: the training run left no profile; the release build is made without one" >&2
  use="-fprofile-use=$profile -fprofile-partial-training -Wno-missing-profile -fprofile-prefix-path=$PWD/$dir"
  flags+=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ "-DCMAKE_C_FLAGS=$use" "-DCMAKE_CXX_FLAGS=$use")
fi
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" -j "${VLW_JOBS:-$(nproc)}" "${targets[@]}"
