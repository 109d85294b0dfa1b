/* A char assignment or increment leaves its value in A: used as either
 * operand of another operator that value is taken from A, never from a
 * stale HL (which may hold the stored char's address), and loads of the
 * other operand through HL keep it. Chars are unsigned and a char sum or
 * difference stays a char. Locals, globals and chars behind pointers; one
 * slot a case, each case on a line of its own, so that a failed check names
 * its case. */
#use "Exec.lib"
#useix

#define CASE(n, e, w) got[n] = (e); ASSERT(got[n] == (w))

int got[80];
int gi, gj;
char g1, g2;
char gcb[2];
int gib[2];
char *gcp;

int twice(int v)
{
	return v * 2;
}

/* The char in A on the right. */
void right_in_a(void)
{
	char c1;
	char c2;
	char *p;
	int i;
	p = gcb;
	c1 = 20; c2 = 7; CASE(0, c1 += ++c2, 28); ASSERT(c1 == 28); ASSERT(c2 == 8);
	c1 = 20; c2 = 7; CASE(1, c1 = c1 + ++c2, 28); ASSERT(c1 == 28);
	c1 = 20; c2 = 7; CASE(2, c1 += c2 -= 1, 26); ASSERT(c2 == 6);
	c1 = 20; c2 = 7; CASE(3, c1 += (c2 = 5), 25); ASSERT(c1 == 25);
	c1 = 20; c2 = 7; CASE(4, c1 -= ++c2, 12); ASSERT(c1 == 12);
	c1 = 20; c2 = 7; CASE(5, c1 + --c2, 26);
	c1 = 5; c2 = 7; CASE(6, c1 - ++c2, 253);
	c1 = 250; c2 = 9; CASE(7, c1 += ++c2, 4);
	gcb[0] = 30; c2 = 7; CASE(8, *p += ++c2, 38); ASSERT(gcb[0] == 38);
	gcb[0] = 30; c2 = 7; CASE(9, *p -= (c2 = 4), 26); ASSERT(gcb[0] == 26);
	gcb[0] = 30; c2 = 7; CASE(10, *p + ++c2, 38);
	g1 = 20; g2 = 7; CASE(11, g1 += ++g2, 28); ASSERT(g1 == 28);
	g1 = 20; g2 = 7; CASE(12, g1 = g1 + ++g2, 28);
	g1 = 20; g2 = 7; CASE(13, g1 += g2 -= 1, 26);
	g1 = 20; g2 = 7; CASE(14, g1 += (g2 = 5), 25);
	g1 = 20; c2 = 7; CASE(15, g1 += ++c2, 28);
	c1 = 20; g2 = 7; CASE(16, c1 += ++g2, 28);
	/* wider results, which were right */
	i = 1000; c2 = 7; CASE(17, i + ++c2, 1008);
	i = 1000; c2 = 7; CASE(18, i -= ++c2, 992);
	c1 = 20; c2 = 7; CASE(19, c1 * ++c2, 160);
	c1 = 20; c2 = 3; CASE(20, c1 / ++c2, 5);
	c1 = 20; c2 = 7; CASE(21, c1 == ++c2, 0);
	c1 = 20; c2 = 7; CASE(22, c1 > ++c2, 1);
	/* compound assignments of every other operator */
	c1 = 20; c2 = 7; c1 *= ++c2; CASE(23, c1, 160);
	c1 = 20; c2 = 3; c1 /= ++c2; CASE(24, c1, 5);
	c1 = 20; c2 = 5; c1 %= ++c2; CASE(25, c1, 2);
	c1 = 20; c2 = 1; c1 <<= ++c2; CASE(26, c1, 80);
	c1 = 20; c2 = 1; c1 >>= ++c2; CASE(27, c1, 5);
	c1 = 20; c2 = 7; c1 |= ++c2; CASE(28, c1, 28);
	c1 = 20; c2 = 7; c1 ^= ++c2; CASE(29, c1, 28);
	c1 = 20; c2 = 7; c1 &= c2 += 5; CASE(55, c1, 4);
}

/* The char in A on the left. */
void left_in_a(void)
{
	char c;
	char d;
	char r;
	char *cp;
	int *ip;
	int i;
	int j;
	cp = gcb;
	ip = gib;
	gcb[0] = 9;
	gib[0] = 300;
	c = 3; CASE(30, ++c + *cp, 13); ASSERT(c == 4);
	c = 4; d = 10; r = (++c) - d; CASE(31, r, 251);
	c = 4; d = 10; CASE(32, ++c - d, 251);
	c = 3; CASE(33, ++c - *cp, 251);
	c = 3; CASE(34, (c = 5) + *cp, 14);
	c = 3; CASE(35, (c += 2) + *gcp, 14);
	c = 3; CASE(36, ++c + gcb[0], 13);
	c = 3; CASE(37, ++c * *cp, 36);
	c = 3; CASE(38, ++c + *ip, 304);
	c = 3; CASE(39, ++c - ip[0], -296);
	c = 3; CASE(40, ++c < *cp, 1);
	c = 3; CASE(41, ++c == *cp, 0);
	c = 3; CASE(42, ++c ^ *cp, 13);
	c = 3; CASE(43, ++c | *ip, 300);
	c = 3; CASE(44, ++c & *cp, 0);
	c = 3; i = 100; j = 20; CASE(45, ++c + (i + j), 124);
	c = 3; i = 100; CASE(46, ++c + twice(i), 204);
	c = 3; d = 9; CASE(47, --c + d, 11);
	c = 250; CASE(48, ++c + *cp, 4);
	g1 = 3; CASE(49, ++g1 + *cp, 13);
	g1 = 4; d = 10; CASE(50, ++g1 - d, 251);
	/* both operands in A in turn */
	c = 20; d = 7; CASE(51, ++c + ++d, 29);
	c = 20; d = 7; CASE(52, (c += 1) - (d += 1), 13);
	c = 20; gcb[0] = 6; CASE(53, ++c * ++*cp, 147); ASSERT(gcb[0] == 7);
	c = 20; CASE(54, (long)++c + *cp, 28);
}

/* The char in A on the left while the right operand is computed: the
 * routines and inline sequences of the right operator use A. */
void left_in_a_beside_code(void)
{
	char c;
	int i;
	int j;
	i = 100; j = 7; gi = 100; gj = 7;
	c = 3; CASE(61, ++c + (i / j), 18);
	c = 3; CASE(62, ++c + (gi % gj), 6);
	c = 3; CASE(63, ++c + (gi ^ gj), 103);
	c = 3; CASE(64, ++c + (gi | gj), 107);
	c = 3; CASE(65, ++c + (gi & gj), 8);
	c = 3; CASE(66, ++c + (gi == gj), 4);
	c = 3; CASE(67, ++c + (gi < gj), 4);
	c = 3; CASE(68, ++c + (gi << gj), 12804);
	c = 3; CASE(69, ++c + (gi * gj), 704);
	c = 3; CASE(70, ++c + (gi - j), 97);
	c = 3; CASE(71, ++c + (gi >> 2), 29);
	c = 3; CASE(72, ++c + i * 3, 304);
}

main()
{
	gcp = gcb;
	right_in_a();
	left_in_a();
	left_in_a_beside_code();
}
