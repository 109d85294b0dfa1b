/* A small program: its entry and the start-up routines it needs, calling
 * into the BIOS. */
#asm
main::
	ld hl, bios_idle
	ret
premain::
dkInitDebug::
dkStartup::
__xexit::
	ret
#endasm
