#!/usr/bin/env bash
# Nesting deeper than the compiler can follow, in each shape that makes it
# recurse: vlwcc stops with error 496 (an expression) or 497 (blocks) naming
# the file and the line, exit status 1, where it used to run off its stack.
# A moderate nesting of the same shapes still compiles. The inputs are made
# here.
#
#   deep_nesting.sh VLWCC
set -u
vlwcc=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# lines COUNT TEXT: COUNT lines, each holding TEXT.
lines() { yes "$1" 2>/dev/null | head -n "$2"; }

# make NAME DEPTH: writes NAME.c nesting its shape DEPTH lines deep (a file
# may have at most 32767 lines; a line at most 249 characters).
make() {
  local name=$1 n=$2
  {
    case $name in
      parentheses)
        echo 'int main() { return'; lines '(' "$n"; echo 1; lines ')' "$n"; echo '; }' ;;
      parentheses_100_a_line)
        echo 'int main() { return'; lines "$(printf '%100s' | tr ' ' '(')" "$n"
        echo 1; lines "$(printf '%100s' | tr ' ' ')')" "$n"; echo '; }' ;;
      casts)
        echo 'int main() { return'; lines '(int)(int)(int)(int)(int)(int)(int)(int)(int)(int)' "$n"; echo '1; }' ;;
      assignments)
        echo 'int a;'; echo 'int main() {'; lines 'a = a = a = a = a = a = a = a = a = a =' "$n"; echo '1; return a; }' ;;
      subscripts)
        echo 'int a[2];'; echo 'int main() { return'; lines 'a[' "$n"; echo 0; lines ']' "$n"; echo '; }' ;;
      conditionals)
        echo 'int a;'; echo 'int main() { return'; lines 'a ? 1 : a ? 2 : a ? 3 : a ? 4 : a ? 5 :' "$n"; echo '0; }' ;;
      dereferences)
        echo 'int a;'; echo 'int main() { return'; lines '*&*&*&*&*&*&*&*&*&*&' "$n"; echo 'a; }' ;;
      sizeof)
        echo 'int main() { return'; lines 'sizeof(' "$n"; echo 1; lines ')' "$n"; echo '; }' ;;
      blocks)
        echo 'int main() {'; lines '{{{{{{{{{{' "$n"; lines '}}}}}}}}}}' "$n"; echo 'return 0; }' ;;
    esac
  } >"$work/$name.c"
}

# run NAME CPU DEPTH WANT [ERROR]: compiles NAME.c for CPU and wants the
# status WANT, and with status 1 the error ERROR (496 when not given) at a
# line of the file.
run() {
  local name=$1 cpu=$2 depth=$3 want=$4 error=${5:-496}
  make "$name" "$depth"
  timeout 120 "$vlwcc" --cpu "$cpu" --out "$work/out" "$work/$name.c" >"$work/stdout" 2>"$work/err"
  local status=$?
  if [ "$status" != "$want" ]; then
    echo "FAIL $name ($cpu, $depth): status $status (want $want), stderr:" >&2
    head -3 "$work/err" >&2
    failures=$((failures + 1))
  elif [ "$want" = 1 ] && ! grep -Eq "^error $name\\.c:[0-9]+:[0-9]+: $error: " "$work/err"; then
    echo "FAIL $name ($cpu, $depth): no error $error at a line of $name.c, stderr:" >&2
    head -3 "$work/err" >&2
    failures=$((failures + 1))
  fi
}

#   shape                   cpu     depth  status  error
run parentheses             tarvex  16000  1
run parentheses             z180    16000  1
run parentheses_100_a_line  tarvex  160    1
run casts                   tarvex  16000  1
run casts                   z180    16000  1
run assignments             tarvex  16000  1
run subscripts              tarvex  16000  1
run conditionals            tarvex  16000  1
run dereferences            tarvex  16000  1
run sizeof                  tarvex  16000  1
run blocks                  tarvex  16000  1       497
# Nesting a program may well have is compiled.
run parentheses             tarvex  200    0
run casts                   tarvex  20     0
run conditionals            tarvex  40     0
run sizeof                  tarvex  100    0
run blocks                  tarvex  20     0

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed" >&2
  exit 1
fi
echo "all cases passed"
