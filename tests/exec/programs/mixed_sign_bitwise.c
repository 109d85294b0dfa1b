/* "&", "|" and "^" of an int and an unsigned are unsigned, on every path:
 * the inline sequences, the run-time routines and an operand that folds
 * away; the result divides, compares and widens as an unsigned. */
#use "Exec.lib"
#useix

#define CASE(n, e, w) got[n] = (e); ASSERT(got[n] == (w))

unsigned got[40];
unsigned long gotl[4];
int z1;
unsigned z0;

void globals(void)
{
	int i;
	unsigned u;
	z1 = -11073; z0 = 29434;
	CASE(0, (z1 ^ z0) / 2, 0x5322);
	CASE(1, (z1 ^ z0) > 1, 1);
	CASE(2, (z1 | z0) / 2, 0x7B7F);
	CASE(3, (z0 | z1) / 2, 0x7B7F);
	CASE(4, (z0 ^ z1) >> 1, 0x5322);
	i = -2; u = 0x8001;
	CASE(5, (i & u) / 2, 0x4000);
	CASE(6, (u & i) / 2, 0x4000);
	CASE(7, (i ^ (unsigned)0) / 2, 0x7FFF);
	CASE(8, (i | (unsigned)0) / 2, 0x7FFF);
	CASE(9, (i & (unsigned)0xFFFF) / 2, 0x7FFF);
	gotl[0] = (unsigned long)(z1 ^ z0); ASSERT(gotl[0] == 0xA645UL);
	gotl[1] = (unsigned long)(z1 | z0); ASSERT(gotl[1] == 0xF6FFUL);
	gotl[2] = (z1 & z0) + 0L; ASSERT(gotl[2] == 0x50BAUL);
	CASE(10, (z1 ^ z0) < 0, 0);
	CASE(11, (z1 ^ 0x7000u) >= 0x8000, 1);
	ASSERT((unsigned long)(z1 ^ z0) == 0xA645UL);
	ASSERT((unsigned long)(z1 | z0) + 1 == 0xF700UL);
	/* the other operators that take an int left operand beside an unsigned */
	i = -2; u = 1;
	CASE(12, (i / u) > 1, 1);
	CASE(13, (i / 3u) / 2, 10922);
	CASE(14, (i >> u) > 1, 1);
	CASE(15, (i << u) > 1, 1);
	CASE(16, (i - u) > 1, 1);
	CASE(17, (i * u) / 2, 0x7FFF);
}

void locals(int p1, unsigned p0)
{
	int i;
	unsigned u;
	unsigned long l;
	CASE(20, (p1 ^ p0) / 2, 0x5322);
	CASE(21, (p1 | p0) / 2, 0x7B7F);
	i = -2; u = 0x8001;
	CASE(22, (i & u) / 2, 0x4000);
	CASE(23, (i ^ (unsigned)0) % 0x8000, 0x7FFE);
	l = (unsigned long)(p1 ^ p0); ASSERT(l == 0xA645UL);
	CASE(24, (p1 ^ p0) > 1, 1);
}

main()
{
	globals();
	locals(-11073, 29434);
}
