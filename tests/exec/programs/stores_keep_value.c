/* A store leaves the stored value where the compiler says it is: chained
 * assignments, post- and pre-increments of pointers and assignments used in
 * tests read it straight after the store. The locals lie beyond the reach of
 * an IX displacement, or are pointers, so each is stored through its address
 * in HL; stores through pointers and in functions compiled for size too. */
#use "Exec.lib"
#useix

int arr[4];
int ga[3];
int *gp;
int g;
char gc;
char cbuf[4];

int chained(void)
{
	char buf[200];
	int x;
	int y;
	buf[0] = 0;
	y = x = 5;
	g = y;
	return x + y;
}

int pointer_steps(void)
{
	char buf[200];
	int *p;
	int *q;
	int v;
	int s;
	buf[0] = 0;
	p = arr;
	v = *p++;
	ASSERT(v == 11);
	v = *++p;
	ASSERT(v == 13);
	v = *p--;
	ASSERT(v == 13);
	ASSERT(*p == 12);
	s = 0;
	p = arr;
	s += *p++;
	s += *p++;
	ASSERT(s == 23);
	q = p = ga;
	ASSERT(q == ga);
	ASSERT(p == ga);
	q = p++;
	ASSERT(q == ga);
	ASSERT(p == ga + 1);
	v = 0;
	if ((p = gp) != 0)
		v = *p;
	ASSERT(v == 12);
	return v;
}

void pointer_writes(void)
{
	char buf[200];
	int *p;
	int *ip;
	int v;
	buf[0] = 0;
	v = 7;
	p = ga;
	*p++ = v;
	*p++ = v + 1;
	ASSERT(p == ga + 2);
	ip = ga;
	*ip++ += 3;
	ASSERT(ip == ga + 1);
}

char chars(void)
{
	char buf[200];
	char c;
	char d;
	char *cp;
	int n;
	buf[0] = 0;
	d = c = gc;
	ASSERT(c == 'k');
	ASSERT(d == 'k');
	cp = cbuf;
	d = *cp = c + 1;
	ASSERT(cbuf[0] == 'l');
	ASSERT(d == 'l');
	n = (*cp = 'z') + 1;
	ASSERT(n == 'z' + 1);
	return d;
}

size int small_stores(int *ip)
{
	char buf[200];
	int x;
	int y;
	buf[0] = 0;
	y = *ip = 9;
	x = y;
	return x + *ip;
}

main()
{
	int r;
	arr[0] = 11; arr[1] = 12; arr[2] = 13; arr[3] = 14;
	gp = arr + 1;
	gc = 'k';
	r = chained();
	ASSERT(r == 10);
	ASSERT(g == 5);
	r = pointer_steps();
	ASSERT(r == 12);
	pointer_writes();
	ASSERT(ga[0] == 10);
	ASSERT(ga[1] == 8);
	ASSERT(chars() == 'l');
	ASSERT(small_stores(&r) == 18);
	ASSERT(r == 9);
}
