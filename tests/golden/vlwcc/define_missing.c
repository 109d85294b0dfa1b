/* The project's defines reach the program. */
#if WANT != 3
#error "WANT is not 3"
#endif
#asm
main::
	ret
#endasm
