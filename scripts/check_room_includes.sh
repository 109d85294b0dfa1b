#!/usr/bin/env bash
# The environment sees the compiler through the compile session and the
# project room only: the session links the driver privately, so a driver
# header is not on the include path of the shell's libraries.
#
# First, no file under gui/ (tests included) names a header of the driver's
# folder. Then, with the include path and flags the build gives the shell's
# own library (read from a configured build folder's compile commands), a
# file that includes the session's and the project room's headers must
# compile, and the same file with a driver header must not. The first
# compile proves the path and the flags, so the second cannot fail for
# another reason unnoticed.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

driver_headers=$(cd compcore/driver && ls -- *.h)
pattern=$(printf '%s\n' "$driver_headers" | sed 's/[.]/[.]/g' | paste -sd'|' -)
if grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]([^\">]*/)?($pattern)[\">]" gui; then
  echo "check_room_includes: the files above under gui/ include a driver header" >&2
  status=1
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cmake -S . -B "$dir/build" -DVLW_BUILD_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/build/CMakeCache.txt")
# The include directories, definitions and language standard of one of the
# shell library's compiles.
mapfile -t flags < <(python3 - "$dir/build/compile_commands.json" <<'EOF'
import json, shlex, sys
for entry in json.load(open(sys.argv[1])):
    if "/CMakeFiles/shell.dir/" not in entry.get("output", entry["command"]):
        continue
    words = shlex.split(entry["command"])
    keep = []
    for i, word in enumerate(words):
        if word in ("-isystem", "-iquote") and i + 1 < len(words):
            keep += [word, words[i + 1]]
        elif word.startswith(("-I", "-D", "-std=")):
            keep.append(word)
    print("\n".join(keep))
    break
EOF
)
if [ ${#flags[@]} -eq 0 ]; then
  echo "check_room_includes: no compile of the shell's library in the compile commands" >&2
  exit 1
fi

printf '#include "compile_session.h"\n#include "projects.h"\n#include "target_adapters.h"\n' >"$dir/session.cpp"
if ! "$compiler" "${flags[@]}" -fsyntax-only "$dir/session.cpp" 2>"$dir/session.log"; then
  echo "check_room_includes: the session's and the project room's headers do not compile in the shell:" >&2
  cat "$dir/session.log" >&2
  status=1
fi
printf '#include "compile_session.h"\n#include "cc_goentry.h"\n' >"$dir/driver.cpp"
if "$compiler" "${flags[@]}" -fsyntax-only "$dir/driver.cpp" 2>"$dir/driver.log"; then
  echo "check_room_includes: the shell's library can include a driver header" >&2
  status=1
elif ! grep -qE "cc_goentry[.]h.*(file not found|No such file)" "$dir/driver.log"; then
  echo "check_room_includes: the include of a driver header failed for another reason:" >&2
  cat "$dir/driver.log" >&2
  status=1
fi
[ $status -eq 0 ] && echo "check_room_includes: the shell reaches the compiler through the session, a driver header does not compile there"
exit $status
