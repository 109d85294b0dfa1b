#!/usr/bin/env bash
# Builds the normal and the sanitizer configuration and runs every test in
# both, the normal configuration's test programs once more from another
# folder, the execution tests once more with the code generator's operand
# ledger (any internal error of the ledger fails them), then the link tests
# under ThreadSanitizer. VLW_JOBS bounds the parallel compile and test jobs
# (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
status=0
bash scripts/check_makefile_deps.sh || status=1
bash scripts/check_message_ids.sh || status=1
bash scripts/check_room_includes.sh || status=1
bash scripts/check_product_callers.sh || status=1
bash scripts/check_stand_ins.sh || status=1
for kind in normal sanitize; do
  bash scripts/build.sh "$kind"
  dir=build; [ "$kind" = sanitize ] && dir=build-asan
  echo "== tests ($kind) =="
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$dir" --output-on-failure -j "${VLW_JOBS:-$(nproc)}" || status=1
  if [ "$kind" = normal ]; then
    echo "== test programs started from another folder ($kind) =="
    bash scripts/check_tests_from_other_folder.sh "$dir" || status=1
  fi
done

bash scripts/build.sh ledger
echo "== tests (ledger, label exec, and the ledger's own) =="
ctest --test-dir build-ledger -L exec --output-on-failure -j "${VLW_JOBS:-$(nproc)}" || status=1
ctest --test-dir build-ledger -R '^OperandLedger[.]' --output-on-failure || status=1
echo "== no operand ledger in the normal build's tools =="
bash scripts/check_no_ledger.sh build build-ledger || status=1

bash scripts/build.sh tsan
echo "== tests (tsan, label link) =="
# ThreadSanitizer cannot map its shadow memory under some address-space
# randomisation settings; running without randomisation avoids that.
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  "${norandom[@]}" ctest --test-dir build-tsan -L link --output-on-failure -j "${VLW_JOBS:-$(nproc)}" || status=1
exit $status
