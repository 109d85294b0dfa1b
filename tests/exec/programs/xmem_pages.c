/* Extended-memory code over several 4 KB pages: three large functions whose
 * loops run across a page's end, with small functions between them on the
 * pages they leave. Each function's result is checked, and the large ones
 * are called twice, so the loops and the calls cross in both directions. */
#use "Exec.lib"
#useix

int t[8];

/* One STEP adds t[k & 7] + i; with t[j] = j a STEP64 adds 224 + 64 * i. */
#define STEP(k) s = s + t[(k) & 7] + i;
#define STEP8(k) STEP(k) STEP(k + 1) STEP(k + 2) STEP(k + 3) STEP(k + 4) STEP(k + 5) STEP(k + 6) STEP(k + 7)
#define STEP64 STEP8(0) STEP8(8) STEP8(16) STEP8(24) STEP8(32) STEP8(40) STEP8(48) STEP8(56)

/* n rounds of three STEP64s: 672 * n + 96 * n * (n - 1). */
#define EXPECTED(n) (672 * (n) + 96 * (n) * ((n) - 1))

xmem int big1(int n)
{
	int i;
	int s;
	s = 0;
	for (i = 0; i < n; i++) {
		STEP64
		STEP64
		STEP64
	}
	return s;
}

xmem int small1(int v) { return v + 1; }

xmem int big2(int n)
{
	int i;
	int s;
	s = 0;
	i = 0;
	while (i < n) {
		STEP64
		STEP64
		STEP64
		i++;
	}
	return s;
}

xmem int small2(int v) { return small1(v) * 2; }

xmem int big3(int n)
{
	int i;
	int s;
	s = 0;
	i = 0;
	do {
		STEP64
		STEP64
		STEP64
		i++;
	} while (i < n);
	return s + small2(1);
}

xmem int small3(int v) { return big1(v) - EXPECTED(v) + 7; }

main()
{
	int j;
	for (j = 0; j < 8; j++) t[j] = j;
	ASSERT(big1(3) == EXPECTED(3));
	ASSERT(small1(4) == 5);
	ASSERT(big2(2) == EXPECTED(2));
	ASSERT(small2(5) == 12);
	ASSERT(big3(4) == EXPECTED(4) + 4);
	ASSERT(small3(1) == 7);
	ASSERT(big1(1) == EXPECTED(1));
	RECORD(big2(1));
}
