/* A long computed into BC:DE (an operator's result, a call's, an
 * assignment's, a step) as the left operand, and an element whose index is
 * a char as the right: the index, checked against the array's bounds on
 * its way through DE, leaves the long's low word alone. Elements of every
 * width, read and written; global and local arrays and indices. */
#use "Exec.lib"
#useix

unsigned long g, g1, ga[4];
long l, la[4];
int ia[4];
unsigned char ca[4];
unsigned char k;

long twice(long v) { return v + v; }

void globals(void)
{
	unsigned long r;
	long s;
	g = 0xFFFFFFFFUL; l = 0x10000L; k = 3;
	ga[3] = 7; la[3] = 2; ia[3] = 300; ca[3] = 9;
	r = (g ^ 5UL) + ga[k];
	ASSERT(r == 0x00000001UL);
	s = (l + 5L) - la[k];
	ASSERT(s == 0x00010003L);
	s = twice(l) + ia[k];
	ASSERT(s == 0x0002012CL);
	s = (l | 0x1234L) * ca[k];
	ASSERT(s == 0x00090000L + 0x1234L * 9);
	g1 = 2;
	r = (g1 = 0x12345678UL) + ga[k];
	ASSERT(r == 0x1234567FUL);
	g = 0x20000UL;
	r = g-- - ga[k];
	ASSERT(r == 0x1FFF9UL && g == 0x1FFFFUL);
	g = 0x30000UL;
	r = (g ^ 0x1UL) + (ga[k] += 1UL);
	ASSERT(r == 0x30009UL && ga[3] == 8);
	r = (g ^ 0x2UL) + (ga[k] = 0UL);
	ASSERT(r == 0x30002UL && ga[3] == 0);
	r = (g ^ 0x4UL) + ga[k]++;
	ASSERT(r == 0x30004UL && ga[3] == 1);
}

void locals(void)
{
	unsigned long r, lg, lga[4];
	long ll[4];
	unsigned char j;
	lg = 0xFFFF0000UL; j = 2; lga[2] = 0x10; ll[2] = -3L;
	r = (lg | 0xFFUL) + lga[j];
	ASSERT(r == 0xFFFF010FUL);
	r = (lg >> 4) ^ ll[j];
	ASSERT(r == (0x0FFFF000UL ^ 0xFFFFFFFDUL));
	r = twice(5L) * lga[j];
	ASSERT(r == 160UL);
}

main()
{
	globals();
	locals();
}
