#!/usr/bin/env bash
# Golden tests of a driver that writes files beside its input: runs
# run_golden.sh over a temporary copy of the golden folder, so that the
# files the cases make never land in the source tree. --update blesses the
# source folder, not the copy.
#
#   run_golden_in_copy.sh TOOL GOLDEN_DIR EXT [LIBRARY_SET] [--update]
set -uo pipefail
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source_dir=$(realpath "$2")
cp -r "$source_dir"/. "$work"/
args=()
for arg in "${@:4}"; do
  if [ "$arg" = --update ]; then args+=("--update-into=$source_dir"); else args+=("$arg"); fi
done
bash "$here/run_golden.sh" "$1" "$work" "$3" "${args[@]}"
