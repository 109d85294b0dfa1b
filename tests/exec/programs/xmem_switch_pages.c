/* A switch whose case code runs over a 4 KB page's end: the case table,
 * written after the cases, lies on a later page than the first cases, so
 * the dispatch must select the case's page before it jumps there. Every
 * case is taken, from a loop, so each one is reached from the table. */
#use "Exec.lib"
#useix

int t[8];

/* One STEP adds t[k & 7] + i; with t[j] = j a STEP64 adds 224 + 64 * i. */
#define STEP(k) s = s + t[(k) & 7] + i;
#define STEP8(k) STEP(k) STEP(k + 1) STEP(k + 2) STEP(k + 3) STEP(k + 4) STEP(k + 5) STEP(k + 6) STEP(k + 7)
#define STEP64 STEP8(0) STEP8(8) STEP8(16) STEP8(24) STEP8(32) STEP8(40) STEP8(48) STEP8(56)

/* Case 0: four STEP64s. */
#define LARGE(i) (4 * (224 + 64 * (i)))

xmem int pick(int k, int i)
{
	int s;
	s = 0;
	switch (k) {
	case 1:
		s = 11 + i;
		break;
	case 0:
		STEP64
		STEP64
		STEP64
		STEP64
		break;
	case 2:
		s = 22 + i;
		break;
	default:
		s = -1;
	}
	return s;
}

main()
{
	int k;
	for (k = 0; k < 8; k++) t[k] = k;
	for (k = 0; k < 2; k++) {
		ASSERT(pick(1, k) == 11 + k);
		ASSERT(pick(0, k) == LARGE(k));
		ASSERT(pick(2, k) == 22 + k);
		ASSERT(pick(3, k) == -1);
	}
	RECORD(pick(0, 1));
}
