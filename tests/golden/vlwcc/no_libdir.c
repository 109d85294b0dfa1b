/* A small program: its entry, calling into the BIOS. */
#asm
main::
	ld hl, bios_idle
	ret
#endasm

// CHECK-STDERR:
// CHECK: vlwcc: no library directory file missing.dir
