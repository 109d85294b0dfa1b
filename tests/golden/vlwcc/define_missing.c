/* The project's defines reach the program. */
#if WANT != 3
#error "WANT is not 3"
#endif
#asm
main::
	ret
#endasm

// CHECK: program: result 3
// CHECK-STDERR:
// CHECK: define_missing.c:3:8: WANT is not 3
