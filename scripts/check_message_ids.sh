#!/usr/bin/env bash
# A text's number is passed by its catalogue name, never as a plain number:
# the functions that take one take the generated MessageId type. Configures
# a build folder (which generates message_ids.h), then compiles a call of
# FormatNumbered with a name, which must compile, and the same call with a
# number, which must not. The first compile proves the include path and the
# flags, so the second cannot fail for another reason unnoticed.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cmake -S . -B "$dir/build" -DVLW_BUILD_TESTS=OFF >/dev/null
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/build/CMakeCache.txt")
flags=(-std=c++20 -fsyntax-only -I platform -I "$dir/build/messages/generated")

snippet() {
  cat <<EOF
#include <string>
#include "resources.h"
std::string Text() { return FormatNumbered($1, "name"); }
EOF
}

status=0
snippet kMsgCannotOpen >"$dir/named.cpp"
if ! "$compiler" "${flags[@]}" "$dir/named.cpp" 2>"$dir/named.log"; then
  echo "check_message_ids: a call with a catalogue name does not compile:" >&2
  cat "$dir/named.log" >&2
  status=1
fi
snippet 5023 >"$dir/numbered.cpp"
if "$compiler" "${flags[@]}" "$dir/numbered.cpp" 2>"$dir/numbered.log"; then
  echo "check_message_ids: FormatNumbered accepts a plain number" >&2
  status=1
elif ! grep -q "FormatNumbered" "$dir/numbered.log"; then
  echo "check_message_ids: the numbered call failed for another reason:" >&2
  cat "$dir/numbered.log" >&2
  status=1
fi
[ $status -eq 0 ] && echo "check_message_ids: a plain message number does not compile, a name does"
exit $status
