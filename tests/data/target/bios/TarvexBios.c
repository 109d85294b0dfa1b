/*
 * The test board's BIOS, for both processors. A stand-in: every routine only
 * returns, so that programs compile and link against it and their outputs
 * can be judged by their formats, not by running them.
 *
 * The board has 256 KB of flash and 128 KB of RAM. Root code runs from 0x0000
 * (0x6000 bytes); xmem code in the window at 0xE000, a second page following
 * the first; root variables fill downward from 0xDFFF; watch code and watch
 * variables have small regions of their own; constants share the code.
 * The origin directives are the Tarvex's: on the Z180 the compiler places
 * the same code and data in regions of its own.
 */
#if TARGETCPU == K77
#rcodorg rootcode 0x0 0x0000 0x6000 apply
#xcodorg xmemcode 0x10 0xE000 0x1000 apply
#xcodorg xmemnext 0x11 0xE000 0x1000 follows xmemcode
#rvarorg rootdata 0x0 0xDFFF 0x1000 apply
#wcodorg watcode 0x0 0x6000 0x400 apply
#wvarorg watdata 0x0 0xCFFF 0x400 apply
#endif

/* The compiler places the start-up code's copy of the program parameter
 * block and its time stamp, and names them so. */
extern char prog_param[84];
extern unsigned long vl_timestamp;

/* The start-up code calls dkStartup, dkInitDebug and premain and ends in
 * __xexit; on the Z180 with xmem code it points the restart vector vrst30
 * at the universal bouncer _b_all. */
#asm
bios_entry::
	ld a, 0
	jp bios_main
bios_main::
bios_idle::
#if TARGETCPU == K77
dkStartup::
#endif
dkInitDebug::
__xexit::
__xexit__::
_b_all::
	ret
vrst30::
	jp _b_all
#endasm

/* premain runs the initialisation chain: the BIOS's part of it and, through
 * the jump a program's compile writes at its end, the program's part (its
 * costatements' function blocks among them). */
#makechain _GLOBAL_INIT

#asm
premain::
	call _GLOBAL_INIT
	ret
#endasm

/* On the Z180 the start-up code calls main without premain, so there
 * dkStartup runs the chain. */
#if TARGETCPU == Z180
#asm
dkStartup::
	jp _GLOBAL_INIT
#endasm

/* Z180 extended-memory code runs on into the next page through this
 * routine: A holds the new page, which goes into the bank base register
 * (port 0x38); the return address then lies 0x1000 lower under that page.
 * A and the flags are lost. */
#asm
_xpage_switch::
	out0 (0x38), a
	ex (sp), hl
	ld a, h
	sub 0x10
	ld h, a
	ex (sp), hl
	ret
#endasm
#endif

#pragma CompileProgram
