/* A truth value (a comparison, "&&", "||", "!") tested again after code
 * that changed the flags or HL: a conversion to long, the other arm of a
 * "?:", a long shift's routine, a call. The test must look at the value
 * as it is then, never at flags or a 0/1 in HL left from before. One slot
 * a case, each case on a line of its own. */
#use "Exec.lib"
#useix

#define CASE(n, e, w) got[n] = (e); ASSERT(got[n] == (w))

int got[40];
long z5;
unsigned long z4, z1;
unsigned z2, z3;
unsigned char c0, c3, c4, c5;

int fi(int x)
{
	return x ^ 0x1234;
}

long fl(long x)
{
	return x + 1;
}

/* Globals. */
void globals(void)
{
	int i, j, r;
	z5 = 127; z4 = 65534; i = 3; j = 4;
	CASE(0, (long)(z5 && z4) ? 1 : 2, 1);
	CASE(1, (long)(i && j) ? 1 : 2, 1);
	CASE(2, (long)(i < j) ? 1 : 2, 1);
	CASE(3, (long)(i > j) ? 1 : 2, 2);
	CASE(4, (long)(i || 0) ? 1 : 2, 1);
	CASE(5, (long)!i ? 1 : 2, 2);
	c0 = 112; c3 = 10; c4 = 32; c5 = 223;
	CASE(6, (c0 ? (char)(c3 ^ 222) : (char)(c5 > c4)) ? 1 : 2, 1);
	i = 0;
	CASE(7, (c0 ? i : (i > j)) ? 1 : 2, 2);
	CASE(8, (c0 ? (i > j) : i) ? 1 : 2, 2);
	c0 = 0; i = 5;
	CASE(9, (c0 ? (i > j) : i) ? 1 : 2, 1);
	z1 = 0x00010000UL; z2 = 0; z3 = 9;
	CASE(10, (z1 >> (z2 <= z3)) ? 1 : 2, 1);
	CASE(11, (z1 << (z2 <= z3)) ? 1 : 2, 1);
	CASE(12, (z1 >> (z2 > z3)) ? 1 : 2, 1);
	r = 2;
	if (z1 >> (z2 <= z3)) r = 1;
	CASE(13, r, 1);
	r = 2;
	if (z1 << (z2 <= z3)) r = 1;
	CASE(14, r, 1);
	CASE(15, 7 && fi(z1 == 5L), 1);
	CASE(16, i && fi(i < j), 1);
	CASE(17, (fl(i < j) ? 1 : 2), 1);
	CASE(18, !fi(i == j), 0);
	i = 3; r = 0;
	CASE(19, ((i < j), r) ? 1 : 2, 2);
	r = 2;
	if ((i < j), z2) r = 1;
	CASE(30, r, 2);
	CASE(31, ((i < j) + 1) ? 1 : 2, 1);
	CASE(32, (i > j || z2) ? 1 : 2, 2);
	CASE(33, (i < j && z3) ? (z2 || i > j) + 5 : 9, 5);
}

/* The same with locals and parameters. */
void locals(long l5, unsigned long l4)
{
	unsigned long l1;
	unsigned l2, l3;
	int i, j, r;
	i = 3; j = 4;
	CASE(20, (long)(l5 && l4) ? 1 : 2, 1);
	CASE(21, (long)(i && j) ? 1 : 2, 1);
	CASE(22, (long)(i < j) ? 1 : 2, 1);
	l1 = 0x00010000UL; l2 = 0; l3 = 9;
	CASE(23, (l1 >> (l2 <= l3)) ? 1 : 2, 1);
	r = 2;
	if (l1 >> (l2 <= l3)) r = 1;
	CASE(24, r, 1);
	i = 0;
	CASE(25, (l5 ? i : (i > j)) ? 1 : 2, 2);
	CASE(26, 7 && fi(l1 == 5L), 1);
	r = (i < j) ? (l1 >> (l2 <= l3)) != 0 : 5;
	CASE(27, r, 1);
}

main()
{
	globals();
	locals(127L, 65534UL);
}
