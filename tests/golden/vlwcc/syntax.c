/* An error on line 5: the program is not written, the map and the line
 * table are. */
#asm
main::
	ld q, 1
#endasm

// CHECK: program: result 3
// CHECK-NOT: syntax.bin
// CHECK-NOT: syntax.HEX
// CHECK: syntax.brk
// CHECK: syntax.map
// CHECK-STDERR:
// CHECK: syntax.c:5:4: 760: Register expected.
