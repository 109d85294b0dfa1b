#!/usr/bin/env bash
# Golden tests of a driver that writes files beside its input: runs
# run_golden.sh over a temporary copy of the golden folder, so that the
# files the cases make never land in the source tree.
#
#   run_golden_in_copy.sh TOOL GOLDEN_DIR EXT [LIBRARY_SET] [--update]
set -uo pipefail
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$(realpath "$2")"/. "$work"/
bash "$here/run_golden.sh" "$1" "$work" "$3" "${@:4}"
