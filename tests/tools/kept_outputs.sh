#!/usr/bin/env bash
# A compile that fails leaves the outputs of the last good compile as they
# were: the listing and the image files byte for byte, and no temporary
# beside them. The map and the breakpoint file are written for a failed
# compile too, each whole. Fails by an error in the source, by nesting
# deeper than the compiler follows, and by a disk that fills up while the
# outputs are written (a limit on the size of a file the compile may write,
# and a small file system where one may be mounted).
#
#   kept_outputs.sh VLWCC
set -u
vlwcc=$1
work=$(mktemp -d)
trap 'umount "$work/tmpfs/out" 2>/dev/null; rm -rf "$work"' EXIT
failures=0

printf 'int main() { return 1; }\n' >"$work/good.c"
printf 'int main() { return 1 +; }\n' >"$work/error.c"
{ echo 'int main() { return'; yes '(' | head -n 16000; echo 1; yes ')' | head -n 16000; echo '; }'; } >"$work/deep.c"
# About 25 KB of listing: more than the full disk below takes.
{
  echo 'const char table[] = {'
  yes '1, 2, 3, 4, 5, 6, 7, 8, 9, 10,' | head -n 600
  echo '0 };'
  echo 'int main() { return table[3]; }'
} >"$work/large.c"

mkdir "$work/good"
cp "$work/good.c" "$work/good/p.c"
if ! "$vlwcc" --out "$work/good/out" "$work/good/p.c" >/dev/null 2>"$work/err"; then
  echo "FAIL the good compile: $(head -1 "$work/err")" >&2
  exit 1
fi

# fail NAME SOURCE [FILE_SIZE_LIMIT_KB]: compiles SOURCE as p.c over a copy
# of the good compile's outputs; it must fail and leave them.
fail() {
  local name=$1 source=$2 limit=${3:-unlimited}
  local dir=$work/$name
  rm -rf "$dir"
  cp -r "$work/good" "$dir"
  cp "$source" "$dir/p.c"
  (
    ulimit -f "$limit"
    exec "$vlwcc" --out "$dir/out" "$dir/p.c"
  ) >/dev/null 2>"$work/err"
  local status=$?
  if [ "$status" != 1 ]; then
    echo "FAIL $name: status $status (want 1): $(head -1 "$work/err")" >&2
    failures=$((failures + 1))
  fi
  if [ "$(ls "$dir/out")" != "$(ls "$work/good/out")" ]; then
    echo "FAIL $name: files $(ls "$dir/out" | tr '\n' ' '), want $(ls "$work/good/out" | tr '\n' ' ')" >&2
    failures=$((failures + 1))
  fi
  local file
  for file in "$work/good/out"/*; do
    case $file in *.map | *.brk) continue ;; esac
    if ! cmp -s "$file" "$dir/out/$(basename "$file")"; then
      echo "FAIL $name: $(basename "$file") changed" >&2
      failures=$((failures + 1))
    fi
  done
}

fail "an error in the source" "$work/error.c"
fail "nesting too deep" "$work/deep.c"
fail "a full disk" "$work/large.c" 12

# A real full disk: the outputs on a small file system with 8 KB to spare
# (for the superuser, who may mount one; skipped otherwise).
full=$work/tmpfs
mkdir -p "$full/out"
if mount -t tmpfs -o size=16m tmpfs "$full/out" 2>/dev/null; then
  cp "$work/good/out"/* "$full/out/"
  used=$(df -k --output=used "$full/out" | tail -1 | tr -d ' ')
  mount -o remount,size=$((used + 8))k "$full/out"
  cp "$work/large.c" "$full/p.c"
  "$vlwcc" --out "$full/out" "$full/p.c" >/dev/null 2>"$work/err"
  status=$?
  [ "$status" = 1 ] || { echo "FAIL full tmpfs: status $status (want 1): $(head -1 "$work/err")" >&2; failures=$((failures + 1)); }
  grep -q "No space left on device" "$work/err" ||
    { echo "FAIL full tmpfs: no message of the full disk: $(head -2 "$work/err" | tr '\n' ' ')" >&2; failures=$((failures + 1)); }
  if [ "$(ls -A "$full/out")" != "$(ls -A "$work/good/out")" ]; then
    echo "FAIL full tmpfs: files $(ls -A "$full/out" | tr '\n' ' ')" >&2
    failures=$((failures + 1))
  fi
  for file in "$work/good/out"/*; do
    case $file in *.map | *.brk) continue ;; esac
    cmp -s "$file" "$full/out/$(basename "$file")" ||
      { echo "FAIL full tmpfs: $(basename "$file") changed" >&2; failures=$((failures + 1)); }
  done
  umount "$full/out"
else
  echo "skipped the full tmpfs: no file system could be mounted (not the superuser)"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all cases passed"
