/* Locals and parameters of functions with an IX frame, beyond the reach of
 * an IX displacement and four bytes wide; functions compiled for size and
 * for speed. */
#use "Exec.lib"
#useix

long lmax(long a, long b)
{
	if (a > b) return a;
	return b;
}

long twice(long v)
{
	long t;
	t = v;
	return t + t;
}

int far_locals(int n)
{
	int buf[100];
	int i, s;
	for (i = 0; i < 100; i++) buf[i] = i * n;
	s = 0;
	for (i = 0; i < 100; i++) s += buf[i];
	return s;
}

long far_long(long k)
{
	char pad[130];
	long t;
	pad[0] = 1;
	t = k * 2L;
	t += pad[0];
	return t;
}

speed int fast(int a, int b)
{
	int t;
	t = a * b;
	return t - a;
}

size int small(int a, int b)
{
	int t;
	t = a * b;
	return t - b;
}

main()
{
	ASSERT(lmax(-3L, 70000L) == 70000L);
	ASSERT(lmax(80000L, -70000L) == 80000L);
	ASSERT(twice(40000L) == 80000L);
	ASSERT(far_locals(3) == 14850);
	ASSERT(far_long(50000L) == 100001L);
	ASSERT(fast(6, 7) == 36);
	ASSERT(small(6, 7) == 35);
}
