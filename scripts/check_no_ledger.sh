#!/usr/bin/env bash
# The tools a user builds carry no operand ledger: nm finds none of its
# symbols in the programs and shared libraries of a normal build's tools/
# folder. Given a ledger build folder as well, its vlwcc must show them,
# which proves that the pattern still matches what the ledger is named.
#   check_no_ledger.sh [NORMAL_BUILD [LEDGER_BUILD]]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
normal=${1:-build}
ledger=${2:-}
pattern='OperandLedger|LedgerBook|LedgerLive|LedgerPause|LedgerMachine'
status=0

ledger_symbols() { nm -C "$1" 2>/dev/null | grep -E "$pattern" || true; }

checked=0
for file in "$normal"/tools/*; do
  [ -f "$file" ] || continue
  case "$file" in
    *.so | *.so.*) ;;
    *) [ -x "$file" ] || continue ;;
  esac
  [ "$(head -c 4 "$file" | tail -c 3)" = ELF ] || continue
  checked=$((checked + 1))
  found=$(ledger_symbols "$file")
  if [ -n "$found" ]; then
    echo "check_no_ledger: $file holds operand ledger symbols:" >&2
    echo "$found" | head -5 >&2
    status=1
  fi
done
if [ "$checked" -eq 0 ] || [ ! -x "$normal/tools/vlwcc" ]; then
  echo "check_no_ledger: no tools to check in $normal/tools" >&2
  status=1
fi

if [ -n "$ledger" ] && [ -z "$(ledger_symbols "$ledger/tools/vlwcc")" ]; then
  echo "check_no_ledger: $ledger/tools/vlwcc shows no ledger symbol: the pattern no longer finds the ledger" >&2
  status=1
fi
exit $status
