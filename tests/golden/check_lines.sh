#!/usr/bin/env bash
# Checks the check lines written in a golden case's input against what the
# tool produced, so that a case can pin only what it is about. A check line
# is a comment of the input's language, `//` (C) or `;` (assembly):
#
#   // CHECK: TEXT        a later line of the target contains TEXT
#   // CHECK-NOT: TEXT    no line between the previous match and the next
#                         match (or the end) contains TEXT
#   // CHECK-FILE: PATH   the following checks read the file PATH (relative
#                         to the folder the tool ran in), each file from its
#                         start; before the first such line they read the
#                         tool's standard output
#   // CHECK-STDERR:      the following checks read the tool's standard error
#   // CHECK-STDOUT:      the following checks read its standard output again
#
# TEXT is a plain string (no patterns), trimmed at both ends. Matches go in
# order: each CHECK searches from the line after the previous match. An input
# that cannot carry comments (a binary image) has its check lines in a file
# of their own, given as INPUT.
#
#   check_lines.sh INPUT STDOUT_FILE STDERR_FILE
# Prints one line per failed check and exits 1 when any failed.
set -uo pipefail
input=$1
stdout_file=$2
stderr_file=$3

failures=0
target_name="standard output"
lines=()
cursor=0
pending_nots=()   # "input line number<TAB>text" of CHECK-NOTs awaiting the next match

fail() {  # input line, message
  echo "$input:$1: $2"
  failures=$((failures + 1))
}

load_target() {  # path, name
  target_name=$2
  lines=()
  cursor=0
  if [ -f "$1" ]; then
    mapfile -t lines <"$1"
    return 0
  fi
  return 1
}

check_nots_before() {  # end (exclusive): the pending CHECK-NOTs over lines cursor..end-1
  local end=$1 entry number text i
  for entry in "${pending_nots[@]}"; do
    number=${entry%%$'\t'*}
    text=${entry#*$'\t'}
    for ((i = cursor; i < end; i++)); do
      if [[ ${lines[i]} == *"$text"* ]]; then
        fail "$number" "CHECK-NOT: \"$text\" found in $target_name line $((i + 1)): ${lines[i]}"
        break
      fi
    done
  done
  pending_nots=()
}

trim() {
  local text=$1
  text=${text#"${text%%[![:space:]]*}"}
  printf '%s' "${text%"${text##*[![:space:]]}"}"
}

load_target "$stdout_file" "standard output"
number=0
while IFS= read -r line || [ -n "$line" ]; do
  number=$((number + 1))
  line=${line%$'\r'}
  [[ $line =~ ^[[:space:]]*(//|;)[[:space:]]*CHECK(-NOT|-FILE|-STDERR|-STDOUT)?:(.*)$ ]] || continue
  kind=${BASH_REMATCH[2]}
  text=$(trim "${BASH_REMATCH[3]}")
  case "$kind" in
    -FILE)
      check_nots_before "${#lines[@]}"
      load_target "$text" "$text" || fail "$number" "CHECK-FILE: no file $text"
      ;;
    -STDERR | -STDOUT)
      check_nots_before "${#lines[@]}"
      if [ "$kind" = -STDERR ]; then
        load_target "$stderr_file" "standard error"
      else
        load_target "$stdout_file" "standard output"
      fi
      ;;
    -NOT)
      pending_nots+=("$number"$'\t'"$text")
      ;;
    *)
      found=-1
      for ((i = cursor; i < ${#lines[@]}; i++)); do
        if [[ ${lines[i]} == *"$text"* ]]; then found=$i; break; fi
      done
      if ((found < 0)); then
        fail "$number" "CHECK: \"$text\" not found in $target_name after line $cursor"
        pending_nots=()
      else
        check_nots_before "$found"
        cursor=$((found + 1))
      fi
      ;;
  esac
done <"$input"
check_nots_before "${#lines[@]}"
((failures == 0))
