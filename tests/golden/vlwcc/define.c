/* The project's defines reach the program. */
#if WANT != 3
#error "WANT is not 3"
#endif
#asm
main::
premain::
dkInitDebug::
dkStartup::
__xexit::
	ret
#endasm
