/* Forms whose code was always right and which the operand ledger of a
 * checking build once refused: a long narrowed to a word while another
 * long still lies in BC:DE, and the narrower arm of a "?:" widened after
 * the wider one was compiled. */
#use "Exec.lib"
#useix

long gl, gl1;
unsigned long gul;

long fl(int k)
{
	return 0x10000L + k;
}

long pick_int(int k, int i, long a)
{
	return k ? i : a;
}

long pick_char(int k, unsigned char c, long a)
{
	return k ? c : a;
}

long pick_constant(int k, long a)
{
	return k ? 5 : a;
}

long pick_sum(int k, int i, long a)
{
	return k ? i + 1 : a;
}

main()
{
	int r;
	long l;
	gl = 0x12340005L; gl1 = 0x56780007L; gul = 0xFFFF00F0UL;
	r = (int)gl + (int)gl1; ASSERT(r == 12);
	r = (int)gl == (int)gl1; ASSERT(r == 0);
	r = (unsigned)gul & (unsigned)gl; ASSERT(r == 0);
	r = (int)gl + fl(1); ASSERT(r == 6);
	l = 0x00030004L;
	r = (int)(l >> 16) + (int)l; ASSERT(r == 7);
	ASSERT(pick_int(1, -3, 100000L) == -3L);
	ASSERT(pick_int(0, -3, 100000L) == 100000L);
	ASSERT(pick_char(1, 200, 100000L) == 200L);
	ASSERT(pick_char(0, 200, 100000L) == 100000L);
	ASSERT(pick_constant(1, 100000L) == 5L);
	ASSERT(pick_constant(0, 100000L) == 100000L);
	ASSERT(pick_sum(1, 41, 100000L) == 42L);
	ASSERT(pick_sum(0, 41, 100000L) == 100000L);
}
