/* Float arithmetic, comparisons, conversions to and from every integer
 * type, unary operators, float locals, parameters, results and constant
 * data. */
#use "Exec.lib"
#useix

float fa, fb, fr;
const float table[3] = { 0.5, -1.25, 1000000.0 };
char c;
int i;
unsigned u;
long l;
unsigned long ul;

struct point { float x; float y; };

float scaled(float v, int k)
{
	float t;
	t = v * k;
	return t + 0.5;
}

float dot(struct point* p, struct point* q)
{
	return p->x * q->x + p->y * q->y;
}

/* A float local beyond any displacement, next to a large array. */
float far_sum(int n)
{
	int pad[80];
	float s;
	int k;
	s = 0;
	for (k = 0; k < n; k++) {
		pad[k] = k;
		s += pad[k];
	}
	return s;
}

main()
{
	struct point p, q;
	float f;

	fa = 1.5;
	fb = 2.25;
	ASSERT(fa + fb == 3.75);
	ASSERT(fa - fb == -0.75);
	ASSERT(fa * fb == 3.375);
	ASSERT(fb / fa == 1.5);
	fr = 1.0 / 3.0;
	ASSERT(fr * 3.0 == 1.0);

	fr = 1e30;
	ASSERT(fr * 1e10 > 1e38);
	ASSERT(1.0 / fr < 1e-29);

	/* comparisons, both ways round */
	ASSERT(fa < fb);
	ASSERT(fa <= fb);
	ASSERT(fb > fa);
	ASSERT(fb >= fa);
	ASSERT(!(fa > fb));
	ASSERT(fa != fb);
	ASSERT(-fa < fa);
	ASSERT(-0.0 == 0.0);
	ASSERT(scaled(fa, 2) > fa);

	/* conversions */
	c = 200;
	f = c;
	ASSERT(f == 200.0);
	i = -300;
	f = i;
	ASSERT(f == -300.0);
	u = 60000;
	f = u;
	ASSERT(f == 60000.0);
	l = -123456L;
	f = l;
	ASSERT(f == -123456.0);
	ul = 3000000000UL;
	f = ul;
	ASSERT(f == 3000000000.0);
	f = -2.75;
	i = f;
	ASSERT(i == -2);
	l = f * 1000;
	ASSERT(l == -2750L);
	f = 65535.0;
	u = f;
	ASSERT(u == 65535);
	f = 250.9;
	c = f;
	ASSERT(c == 250);
	f = 4e9;
	ul = f;
	ASSERT(ul == 4000000000UL);
	i = 7;
	ASSERT(i * 0.5 == 3.5);
	ASSERT(fa * i == 10.5);
	ASSERT((int)(fb * 4) == 9);
	ASSERT((long)fb + 1L == 3L);

	/* unary operators and truth values */
	f = -fa;
	ASSERT(f == -1.5);
	f = 0.0;
	ASSERT(!f);
	ASSERT(!fa == 0);
	if (f)
		ASSERT(0);
	f = 1e-30;
	if (!f)
		ASSERT(0);

	/* locals, parameters, results */
	ASSERT(scaled(2.0, 3) == 6.5);
	p.x = 1.5; p.y = -2.0;
	q.x = 4.0; q.y = 0.25;
	ASSERT(dot(&p, &q) == 5.5);
	q = p;
	ASSERT(q.y == -2.0);
	ASSERT(far_sum(10) == 45.0);

	/* constant data */
	ASSERT(table[1] == -1.25);
	i = 2;
	ASSERT(table[i] == 1000000.0);
	ASSERT(table[0] + table[1] == -0.75);

	/* compound assignments */
	f = 10.0;
	f += 2.5;
	f -= 0.5;
	f *= 3;
	f /= 4;
	ASSERT(f == 9.0);
}
