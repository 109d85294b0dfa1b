/* An error on line 5: the program is not written, the map and the line
 * table are. */
#asm
main::
	ld q, 1
#endasm

// CHECK: program: result 3
// CHECK-NOT: syntax_z180.bin
// CHECK-NOT: syntax_z180.HEX
// CHECK: syntax_z180.brk
// CHECK: syntax_z180.map
// CHECK-STDERR:
// CHECK: syntax_z180.c:5:4: 760: Register expected.
