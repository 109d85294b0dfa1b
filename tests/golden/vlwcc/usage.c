/* A small program: its entry, calling into the BIOS. */
#asm
main::
	ld hl, bios_idle
	ret
#endasm

// CHECK-STDERR:
// CHECK: usage: vlwcc [--cpu z180|tarvex]
