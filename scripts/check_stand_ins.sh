#!/usr/bin/env bash
# A part that stands in for a real one (a class that answers nothing, a fixed
# value or a plain form of a service) belongs where the program has no real
# one: a tool without a compiler or a board, and tests/. The product's rooms
# name such a part No..., Plain..., Fixed..., Silent... or Null...; each one
# they keep is listed, with why it is right where it is used, in
# scripts/stand_ins_allow.txt (one name per line, then a tab and the reason).
# A new one fails here until it is listed, and a listed one that is gone
# fails too, so the list says what the product holds.
#
# What each compile's composition hands its seams is checked by the test of
# the compositions (gui/compile_compositions_app_test.cpp); this check keeps
# the stand-ins a composition could pick up in sight.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
allow=scripts/stand_ins_allow.txt
status=0

found=$(grep -rhoE --include='*.h' --include='*.cpp' --exclude='*_test.cpp' \
          '^[[:space:]]*(class|struct)[[:space:]]+(No|Plain|Fixed|Silent|Null)[A-Z][A-Za-z0-9_]*[[:space:]]*(final)?[[:space:]]*[:{]' \
          compcore gui editcore platform boardsetup |
        sed -E 's/^[[:space:]]*(class|struct)[[:space:]]+([A-Za-z0-9_]+).*/\2/' | sort -u)
listed=$(cut -f1 "$allow" | grep -v '^#' | grep -v '^$' | sort -u)

missing=$(comm -23 <(printf '%s\n' "$found") <(printf '%s\n' "$listed") | grep -v '^$' || true)
gone=$(comm -13 <(printf '%s\n' "$found") <(printf '%s\n' "$listed") | grep -v '^$' || true)
if [ -n "$missing" ]; then
  echo "check_stand_ins: stand-ins in the product that $allow does not list (move them to the tool or the tests that need them, or list them with the reason):" >&2
  printf '  %s\n' $missing >&2
  status=1
fi
if [ -n "$gone" ]; then
  echo "check_stand_ins: $allow lists stand-ins the product no longer has:" >&2
  printf '  %s\n' $gone >&2
  status=1
fi
while IFS= read -r line; do
  case "$line" in '#'*|'') continue ;; esac
  if [ "${line#*$'\t'}" = "$line" ] || [ -z "${line#*$'\t'}" ]; then
    echo "check_stand_ins: $allow gives no reason for: $line" >&2
    status=1
  fi
done <"$allow"
[ $status -eq 0 ] && echo "check_stand_ins: every stand-in the product keeps is listed with its reason"
exit $status
