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
# caller. (What only such a function calls is not listed again.) Inline
# functions, those defined in a class body among them, are emitted too even
# where nothing calls them, and minimal debug information says where each
# function is defined: only functions of our own sources count, not those of the
# system's, Qt's or the parser generator's headers, nor what the build
# generates (the parser, Qt's meta-object code, resources).
#
#   check_product_callers.sh          fails on a name missing from the list
#   check_product_callers.sh --list   prints every name found
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
mode=${1:-check}
dir=build-callers
allow=scripts/product_callers_allow.txt
flags="-O0 -g1 -ffunction-sections -fdata-sections -fkeep-inline-functions"
# Kept inline functions of the standard library's headers refer to internals
# the library does not export; the check reads the objects, so the programs
# are linked with such references left open.
links="-Wl,--warn-unresolved-symbols"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DVLW_BUILD_TESTS=OFF -DVLW_UNITY=OFF \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=$links" "-DCMAKE_SHARED_LINKER_FLAGS=$links" >/dev/null
# Objects of sources the tree no longer has would still be scanned.
ninja -C "$dir" -t cleandead >/dev/null
cmake --build "$dir" -j "${VLW_JOBS:-$(nproc)}" --target vlwd vlwcc vlwasm vlwdis vlwpp vlwexpr vlwrom vlwlang Tethrel >"$dir/build.log" 2>&1 ||
  { tail -n 20 "$dir/build.log" >&2; echo "check_product_callers: the product did not build (log $dir/build.log)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$PWD
find "$dir" -name '*.o' ! -path "$dir/tests/*" >"$tmp/objects"

# A complete-object constructor and its base-object twin (C1/C2), and the
# destructor variants (D0/D1/D2), are one function for this purpose.
same_ctor() { sed -E 's/C[123]([EI])/C1\1/; s/CI[12]/CI1/; s/D[012]E/D1E/'; }

xargs -a "$tmp/objects" nm --defined-only 2>/dev/null | awk '$2 ~ /^[TtWw]$/ {print $3}' | same_ctor | sort -u >"$tmp/defined"
xargs -a "$tmp/objects" -n 50 objdump -r | awk '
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
comm -23 "$tmp/defined" "$tmp/referenced" | grep -v '^_ZT[hvcI]' >"$tmp/uncalled"

# Where each uncalled function is defined, from the minimal debug information:
# "symbol<TAB>file:line", for functions the compiler did not write itself
# (implicit special members are marked artificial) and whose file is one of
# our own sources (the build folder holds only generated code).
cat >"$tmp/places.awk" <<'AWK'
# Input: per object "@@OBJ", its line table dump, "@@INFO", its info dump.
# Output: symbol<TAB>file:line for defined, non-artificial subprograms.
function flush() {
  if (origin != "" && (origin in ofile)) {
    if (file == "") file = ofile[origin]; if (line == "") line = oline[origin]; if (oart[origin]) art = 1
    if (sym == "") sym = osym[origin]; if (cname == "") cname = oname[origin]
  }
  if (sym == "") sym = cname  # a function of C linkage has its plain name
  if (tag == "subprogram" && lowpc && sym != "") {
    f = file; l = line; a = art
    if (!a && f != "" && (f in path)) print sym "\t" path[f] ":" l
  }
  if (off != "") { ofile[off] = file; oline[off] = line; oart[off] = art; osym[off] = sym; oname[off] = cname }
  tag = ""; sym = ""; cname = ""; file = ""; line = ""; art = 0; lowpc = 0; origin = ""; off = ""
}
/^@@OBJ/ { flush(); mode = "line"; delete dir; delete path; delete ofile; delete oline; delete oart; delete osym; delete oname; next }
/^@@INFO/ { mode = "info"; next }
mode == "line" && /The Directory Table/ { table = "dir"; next }
mode == "line" && /The File Name Table/ { table = "file"; next }
mode == "line" && /^ *$/ { table = ""; next }
mode == "line" && table == "dir" && $1 ~ /^[0-9]+$/ {
  # The compiler cache writes our own folders relative to the build folder.
  d = $0; sub(/^.*\): /, "", d); if (d !~ /^\//) d = build "/" d
  while (sub(/\/[^\/]+\/\.\.\//, "/", d)) {}
  sub(/\/[^\/]+\/\.\.$/, "", d); dir[$1] = d; next }
mode == "line" && table == "file" && $1 ~ /^[0-9]+$/ {
  n = $0; sub(/^.*\): /, "", n); path[$1] = (n ~ /^\//) ? n : dir[$2] "/" n; next }
mode != "info" { next }
/^ <[0-9]+><[0-9a-f]+>: Abbrev/ {
  flush(); o = $1; sub(/^<[0-9]+></, "", o); sub(/>:$/, "", o); off = "0x" o
  if ($0 ~ /DW_TAG_subprogram/) tag = "subprogram"; next }
/DW_AT_linkage_name/ { sym = $NF; next }
/DW_AT_name/ { cname = $NF; next }
/DW_AT_decl_file/ { file = $NF; next }
/DW_AT_decl_line/ { line = $NF; next }
/DW_AT_artificial/ { art = 1; next }
/DW_AT_low_pc/ { lowpc = 1; next }
/DW_AT_abstract_origin|DW_AT_specification/ { o = $NF; gsub(/[<>]/, "", o); origin = o; next }
END { flush() }
AWK
mkdir "$tmp/places"
places() {
  { echo @@OBJ; readelf --debug-dump=line "$1"; echo @@INFO; readelf --debug-dump=info "$1"; } 2>/dev/null |
    awk -v build="$3" -f "$2/places.awk" >"$2/places/$(echo "$1" | tr / _)"
}
export -f places
xargs -a "$tmp/objects" -P "${VLW_JOBS:-4}" -I{} bash -c 'places "$1" "$2" "$3"' _ {} "$tmp" "$root/$dir" || true
sort -u "$tmp"/places/* | awk -F '\t' -v root="$root/" -v build="$root/$dir/" -v list="$tmp/uncalled" '
  BEGIN { while ((getline name < list) > 0) uncalled[name] = 1 }
  {
    name = $1; gsub(/C[123]E/, "C1E", name); gsub(/CI[12]/, "CI1", name); gsub(/D[012]E/, "D1E", name)
    if (!(name in uncalled) || index($2, root) != 1 || index($2, build) == 1) next
    print name "\t" substr($2, length(root) + 1)
  }' | sort -u -t "$(printf '\t')" -k1,1 >"$tmp/ours"

# Left out: what Qt's macros write into a class (tr, the meta-object functions).
cut -f1 "$tmp/ours" | c++filt | paste - "$tmp/ours" | while IFS=$'\t' read -r pretty _ where; do
  case $(sed -n "${where##*:}p" "${where%:*}") in *Q_OBJECT*|*Q_GADGET*|*Q_ENUM*|*Q_NAMESPACE*|*Q_DECLARE_*) continue ;; esac
  printf '%s\t%s\n' "$(sed -E 's/\(.*$//; s/\[abi:cxx11\]//g' <<<"$pretty")" "$where"
done | grep -Ev '^(main|__tls_init|__tls_wrapper)\b' | sort -u -t "$(printf '\t')" -k1,1 >"$tmp/found"

if [ "$mode" = --list ]; then cat "$tmp/found"; exit 0; fi
cut -f1 "$allow" | grep -v '^#' | grep -v '^$' | sort -u >"$tmp/allowed"
new=$(join -t "$(printf '\t')" -v1 "$tmp/found" "$tmp/allowed" | tr '\t' ' ')
stale=$(cut -f1 "$tmp/found" | comm -13 - "$tmp/allowed")
[ -n "$stale" ] && printf 'check_product_callers: listed but no longer found (remove from %s):\n%s\n' "$allow" "$stale" >&2
if [ -n "$new" ]; then
  printf 'check_product_callers: product functions that no product code calls (wire them into the program, move them into tests/, or delete them):\n%s\n' "$new" >&2
  exit 1
fi
[ -n "$stale" ] && exit 1
echo "check_product_callers: every product function has a product caller (or a reason in $allow)"
