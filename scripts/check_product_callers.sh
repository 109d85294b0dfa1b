#!/usr/bin/env bash
# Every function of the product has a caller in the product: a function that
# only tests call (or nobody) is either wired into the program's path, moved
# into tests/, or deleted, so that a test cannot pass on a path the program
# never takes. The deliberate exceptions are listed, each with its reason, in
# scripts/product_callers_allow.txt (one name per line, then a tab and why).
#
# How: the product (no tests) is compiled unoptimised with every function in a
# section of its own, so that each call, address taken or table entry shows
# as a relocation from one function's or table's section to another symbol.
# A function no other section of any product object refers to has no product
# caller. (What only such a function calls is not listed again.)
#
#   check_product_callers.sh          fails on a name missing from the list
#   check_product_callers.sh --list   prints every name found
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-check}
dir=build-callers
allow=scripts/product_callers_allow.txt
flags="-O0 -g0 -ffunction-sections -fdata-sections"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DVLW_BUILD_TESTS=OFF -DVLW_UNITY=OFF \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" >/dev/null
# Objects of sources the tree no longer has would still be scanned.
ninja -C "$dir" -t cleandead >/dev/null
cmake --build "$dir" -j "${VLW_JOBS:-$(nproc)}" --target vlwd vlwcc vlwasm vlwdis vlwpp vlwexpr vlwrom vlwlang Tethrel >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Every product object may call; the functions counted are those of our own
# sources, not of the parser generator's support classes, the generated
# parser or Qt's generated code.
find "$dir" -name '*.o' ! -path "$dir/tests/*" >"$tmp/all_objects"
grep -v -e pccts_support -e /generated/ -e _autogen -e /qrc_ "$tmp/all_objects" >"$tmp/objects"

# A complete-object constructor and its base-object twin (C1/C2), and the
# destructor variants (D0/D1/D2), are one function for this purpose.
same_ctor() { sed -E 's/C[123]([EI])/C1\1/; s/CI[12]/CI1/; s/D[012]E/D1E/'; }

xargs -a "$tmp/objects" nm --defined-only 2>/dev/null | awk '$2 ~ /^[TtWw]$/ {print $3}' | same_ctor | sort -u >"$tmp/defined"
xargs -a "$tmp/all_objects" -n 50 objdump -r | awk '
  /^RELOCATION RECORDS FOR \[/ {
    section = $4; sub(/^\[/, "", section); sub(/\]:$/, "", section)
    skip = (section ~ /^\.(eh_frame|gcc_except_table|debug|note|llvm)/)
    own = section; sub(/^\.text\./, "", own)
    next
  }
  !skip && NF == 3 && $1 ~ /^[0-9a-f]+$/ {
    target = $3; sub(/[-+]0x[0-9a-f]+$/, "", target); sub(/^\.text\./, "", target)
    if (target != own) print target
  }' | same_ctor | sort -u >"$tmp/referenced"

comm -23 "$tmp/defined" "$tmp/referenced" | grep -v '^_ZT[hvcI]' | c++filt |
  grep -Ev '^(void )?(std::|__gnu|operator (new|delete)|Q[A-Z]|QtPrivate|CParser::|DLGLexer|AST|ASTBase|main$)' |
  grep -Ev 'qt_(static_)?meta|staticMetaObject|^__tls_init' |
  sed -E 's/\(.*$//; s/\[abi:cxx11\]//g' | sort -u >"$tmp/found"

if [ "$mode" = --list ]; then cat "$tmp/found"; exit 0; fi
cut -f1 "$allow" | grep -v '^#' | grep -v '^$' | sort -u >"$tmp/allowed"
new=$(comm -23 "$tmp/found" "$tmp/allowed")
stale=$(comm -13 "$tmp/found" "$tmp/allowed")
[ -n "$stale" ] && printf 'check_product_callers: listed but now called by the product (remove from %s):\n%s\n' "$allow" "$stale" >&2
if [ -n "$new" ]; then
  printf 'check_product_callers: product functions that no product code calls (wire them into the program, move them into tests/, or delete them):\n%s\n' "$new" >&2
  exit 1
fi
echo "check_product_callers: every product function has a product caller (or a listed reason)"
