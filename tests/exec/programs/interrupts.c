/* Interrupt functions of each kind, entered from assembly as the processor
 * would: they run their body and come back with every register as it was. */
#use "Exec.lib"
#useix

int count;
unsigned isr_target;
unsigned hl_after, bc_after, de_after, iy_after, hl_alt_after, de_alt_after;
char a_after;

int bump(int v) { return v + 1; }

interrupt reti void tick()
{
	int k;
	k = count;
	count = bump(k);
}

interrupt ret void tock()
{
	count += 10;
}

interrupt retn void nmi()
{
	count += 100;
}

/* Fills the registers, enters the function whose address is in HL the way
 * an interrupt does (the return address pushed), and notes the registers
 * after it. */
void enter(unsigned isr)
{
	isr = isr;
#asm
	ld l, (ix+4)
	ld h, (ix+5)
	ld (isr_target), hl
	ld bc, 0x1234
	ld de, 0x5678
	ld iy, 0x9ABC
	exx
	ld hl, 0x4321
	ld de, 0x8765
	exx
	ld hl, 0x2468
	ld a, 0x5A
	call isr_call
	ld (a_after), a
	ld (hl_after), hl
	ld (bc_after), bc
	ld (de_after), de
	ld (iy_after), iy
	exx
	ld (hl_alt_after), hl
	ld (de_alt_after), de
	exx
	jr isr_done
isr_call:
	push hl
	ld hl, (isr_target)
	ex (sp), hl
	ret
isr_done:
#endasm
}

void check_registers()
{
	ASSERT(hl_after == 0x2468);
	ASSERT(bc_after == 0x1234);
	ASSERT(de_after == 0x5678);
	ASSERT(iy_after == 0x9ABC);
	ASSERT(hl_alt_after == 0x4321);
	ASSERT(de_alt_after == 0x8765);
	ASSERT(a_after == 0x5A);
}

main()
{
	count = 0;
	enter((unsigned)tick);
	ASSERT(count == 1);
	check_registers();
	enter((unsigned)tick);
	ASSERT(count == 2);
	enter((unsigned)tock);
	ASSERT(count == 12);
	check_registers();
	enter((unsigned)nmi);
	ASSERT(count == 112);
	check_registers();
}
