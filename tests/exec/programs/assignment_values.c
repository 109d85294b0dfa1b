/* The value of an assignment, an increment or a compound assignment used
 * at once is the value stored, for chars, ints, longs, pointers and
 * structure members, in locals beyond the reach of an IX displacement and
 * through pointers: each store leaves the value where the compiler then
 * reads it (a char stored through HL stays in A, a word in HL). */
#use "Exec.lib"
#useix

struct pair { int a; int b; char c; long l; };
long gl;
char gch[4];

void chars(void)
{
	char buf[200];
	char c;
	char d;
	char e;
	buf[0] = 0;
	c = 5;
	d = c++;
	ASSERT(d == 5 && c == 6);
	d = ++c;
	ASSERT(d == 7 && c == 7);
	d = c--;
	ASSERT(d == 7 && c == 6);
	d = (c += 3);
	ASSERT(d == 9 && c == 9);
	e = d = c;
	ASSERT(e == 9 && d == 9);
	d = (c <<= 1);
	ASSERT(d == 18);
	d = gch[1] = c;
	ASSERT(d == 18 && gch[1] == 18);
}

void longs(void)
{
	char buf[200];
	long l;
	long m;
	long n;
	buf[0] = 0;
	l = 100000L;
	m = l++;
	ASSERT(m == 100000L && l == 100001L);
	m = ++l;
	ASSERT(m == 100002L);
	m = (l += 5L);
	ASSERT(m == 100007L && l == 100007L);
	n = m = l;
	ASSERT(n == 100007L && m == 100007L);
	n = gl = m;
	ASSERT(n == 100007L && gl == 100007L);
}

void ints(void)
{
	char buf[200];
	int x;
	int y;
	int z;
	int a[3];
	int i;
	buf[0] = 0;
	x = y = z = 7;
	ASSERT(x == 7 && y == 7 && z == 7);
	i = 1;
	a[i] = x = 4;
	ASSERT(a[1] == 4 && x == 4);
	y = (x <<= 2);
	ASSERT(y == 16 && x == 16);
	y = (x -= 6);
	ASSERT(y == 10);
	y = x--;
	ASSERT(y == 10 && x == 9);
	z = (y = x + 1) * 2;
	ASSERT(z == 20 && y == 10);
}

void pointers(void)
{
	char buf[200];
	long la[3];
	long *lp;
	long v;
	char *cp;
	char c;
	int *ip;
	int iv[2];
	buf[0] = 0;
	la[0] = 1L; la[1] = 2L; la[2] = 3L;
	lp = la;
	v = *lp++;
	ASSERT(v == 1L && lp == la + 1);
	*lp++ = 9L;
	ASSERT(la[1] == 9L);
	cp = gch;
	c = (*cp += 2);
	ASSERT(c == 2 && gch[0] == 2);
	c = *cp++ = 'q';
	ASSERT(c == 'q' && cp == gch + 1);
	ip = iv;
	iv[0] = 3;
	v = (*ip += 4);
	ASSERT(v == 7L);
}

void structs(void)
{
	char buf[200];
	struct pair s;
	struct pair *sp;
	int r;
	buf[0] = 0;
	s.a = s.b = 3;
	ASSERT(s.a == 3 && s.b == 3);
	sp = &s;
	r = sp->a = 8;
	ASSERT(r == 8 && s.a == 8);
	s.c = 'x';
	r = (s.c += 1);
	ASSERT(r == 'y');
	s.l = 5L;
	gl = s.l += 2L;
	ASSERT(gl == 7L && s.l == 7L);
}

main()
{
	chars();
	longs();
	ints();
	pointers();
	structs();
}
