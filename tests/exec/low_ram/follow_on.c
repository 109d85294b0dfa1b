/* Run with the RAM pages moved low (0x14 to 0x40), so that xmem code below
 * the RAM is 28 KB and the code goes on above the RAM through the follow-on
 * jump. straddle() is larger than that: its loop starts below the RAM and
 * its jump back comes from above it, and its switch's first cases lie below
 * while the case table lies above. after() lies wholly above. */
#use "Exec.lib"
#useix

int t[8];

/* One STEP adds t[k & 7] + i; with t[j] = j a STEP64 adds 224 + 64 * i. */
#define STEP(k) s = s + t[(k) & 7] + i;
#define STEP8(k) STEP(k) STEP(k + 1) STEP(k + 2) STEP(k + 3) STEP(k + 4) STEP(k + 5) STEP(k + 6) STEP(k + 7)
#define STEP64 STEP8(0) STEP8(8) STEP8(16) STEP8(24) STEP8(32) STEP8(40) STEP8(48) STEP8(56)
#define STEP320 STEP64 STEP64 STEP64 STEP64 STEP64

/* n rounds of case 0 (20 STEP64s, i from 0 to n - 1). */
#define LARGE(n) (20 * 224 * (n) + 20 * 32 * (n) * ((n) - 1))

xmem int straddle(int k, int n)
{
	int i, s;
	s = 0;
	for (i = 0; i < n; i++) {
		switch (k) {
		case 1:
			s = s + 11;
			break;
		case 0:
			STEP320
			STEP320
			STEP320
			STEP320
			break;
		case 2:
			s = s + 22;
			break;
		default:
			s = s - 1;
		}
	}
	return s;
}

xmem int after(int v) { return straddle(1, v) + 3; }

main()
{
	int k;
	for (k = 0; k < 8; k++) t[k] = k;
	ASSERT(straddle(1, 3) == 33);
	ASSERT(straddle(0, 1) == LARGE(1));
	ASSERT(straddle(0, 3) == LARGE(3));
	ASSERT(straddle(2, 2) == 44);
	ASSERT(straddle(5, 4) == -4);
	ASSERT(after(2) == 25);
	RECORD(straddle(0, 2));
}
