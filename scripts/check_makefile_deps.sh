#!/usr/bin/env bash
# The tree must also build with CMake's default generator (Unix Makefiles),
# which does not follow a file dependency to the target that makes the file.
# Configures such a build folder and checks that the programs that start a
# tool or read the program directory when they run wait for those targets.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cmake -S . -B "$dir" -G "Unix Makefiles" >/dev/null
status=0
while read -r program needs; do
  if ! grep -q "CMakeFiles/$program.dir/all: .*CMakeFiles/$needs.dir/all" "$dir/CMakeFiles/Makefile2"; then
    echo "check_makefile_deps: $program does not wait for $needs under Unix Makefiles" >&2
    status=1
  fi
done <<'TABLE'
exec_tests vlwcc
random_programs vlwcc
e2e_tests program_directory
shell_tests help_pages
vlwsim_tests vlwsim
TABLE
[ $status -eq 0 ] && echo "check_makefile_deps: the Makefile build orders its run-time needs"
exit $status
