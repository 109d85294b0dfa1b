/*
 * The test board's BIOS. Root code from 0x0000 (0x6000 bytes), xmem code in
 * the window at 0xE000, root variables below 0xE000, the watch regions. The
 * origin directives are for the Tarvex; on the Z180 the compiler places the
 * same code and data itself, so this file serves both.
 */
#if TARGETCPU == K77
#rcodorg rootcode 0x0 0x0000 0x6000 apply
#xcodorg xmemcode 0x10 0xE000 0x1000 apply
#rvarorg rootdata 0x0 0xDFFF 0x1000 apply
#wcodorg watcode 0x0 0x6000 0x400 apply
#wvarorg watdata 0x0 0xCFFF 0x400 apply
#endif

#asm
bios_entry::
	ld a, 0
	jp bios_main
bios_main::
	nop
#endasm

#pragma CompileProgram

#asm
bios_idle::
	nop
	jr bios_idle
#endasm
