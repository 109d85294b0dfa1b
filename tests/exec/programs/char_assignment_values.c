/* The value of a char assignment (plain or compound) used as an operand is
 * the char stored: the wider value the right side had is cut to its low
 * byte, for globals, locals and chars through pointers. */
#use "Exec.lib"
#useix

#define CASE(n, e, w) got[n] = (e); ASSERT(got[n] == (w))

int got[40];
unsigned char gc;
int data[4];
unsigned char gca[2];

void globals(void)
{
	int i, n, r;
	long l;
	int *ip;
	gc = 200; CASE(0, (gc *= 3), 88); ASSERT(gc == 88);
	gc = 9; CASE(1, (gc += 1234), 219);
	gc = 9; l = 100003L; CASE(2, (gc += l), 172);
	i = 600; CASE(3, (gc = i), 88);
	gc = 1; CASE(4, (gc <<= 8), 0);
	gc = 9; CASE(5, (gc -= 10), 255);
	l = 0x12345L; CASE(6, (gc = l) + 1, 0x46);
	data[0] = 5; data[1] = 256; data[2] = 7; data[3] = 0;
	ip = data; n = 0;
	while ((gc = *ip++) != 0) n++;
	CASE(7, n, 1);
	i = 256; r = 2;
	if (gc = i) r = 1;
	CASE(8, r, 2);
	i = 0x1FF; CASE(9, (gca[1] = i) == 255, 1);
}

void locals(void)
{
	unsigned char c;
	unsigned char *cp;
	int i, n, r;
	long l;
	int *ip;
	c = 200; CASE(10, (c *= 3), 88); ASSERT(c == 88);
	c = 9; CASE(11, (c += 1234), 219);
	c = 9; l = 100003L; CASE(12, (c += l), 172);
	i = 600; CASE(13, (c = i), 88);
	ip = data; n = 0;
	while ((c = *ip++) != 0) n++;
	CASE(14, n, 1);
	cp = gca; i = 0x2FE;
	CASE(15, (*cp = i) + 1, 255);
	CASE(16, (*cp += i), 252);
	i = 0x300; r = 2;
	if (c = i) r = 1;
	CASE(17, r, 2);
}

main()
{
	globals();
	locals();
}
