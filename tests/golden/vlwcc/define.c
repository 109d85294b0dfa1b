/* The project's defines reach the program. */
#if WANT != 3
#error "WANT is not 3"
#endif
#asm
main::
	ret
#endasm

// CHECK: program: result 0
// CHECK-STDERR:
// CHECK-NOT: WANT is not 3
