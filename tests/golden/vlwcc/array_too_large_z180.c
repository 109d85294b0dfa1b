/* An array larger than the compiler allows: the message names the limit,
 * and the map still gets a size for it (the sanitizer build finds no
 * overflow there). */
long g[32767][32767];

main()
{
}

// CHECK: program: result 3
// CHECK: array_too_large_z180.map
// CHECK-STDERR:
// CHECK: array_too_large_z180.c:4:21: 545: Array too large: at most 32767 bytes.
