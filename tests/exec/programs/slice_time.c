/* Slices whose bodies never give up the processor: each entry's time slice,
 * counted in ticks of the board's periodic interrupt, runs out and the tick
 * stops the body where it is; the next entry goes on there with every
 * register as it was. A costatement between the slices makes progress every
 * round, and main's own locals survive each stop. The order of the steps
 * is logged and checked, and a slice with three times the time gets
 * through more than twice the work of the other. */
#use "Exec.lib"
#useix

extern unsigned bios_ticks;

long spins_a, spins_b;
int starts_a, starts_b, wrong, go, n;
int trail[40];
long per_a[8], per_b[8];

void note(int v)
{
	if (n < 40) trail[n] = v;
	n++;
}

/* Work with a frame and 4-byte values, so that a tick lands in the middle
 * of calls, frames and long arithmetic. */
long sum_to(int k)
{
	if (k == 0) return 0L;
	return k + sum_to(k - 1);
}

const int expected[] = {
	100, 0, 101, 1, 102, 2, 100, 3, 101, 4,
	900, 102, 5, 100, 6, 101, 7,
	-1
};

main()
{
	int round, i;
	long before_a, before_b;
	unsigned ticks;
	ticks = bios_ticks;
	for (round = 0; round < 8; round++) {
		before_a = spins_a;
		before_b = spins_b;
		slice(200, 2) {
			starts_a++;
			for (;;) {
				spins_a++;
				if (sum_to(12) != 78L) wrong++;
			}
		}
		slice(200, 6) {
			starts_b++;
			while (!go) {
				spins_b++;
				if (sum_to(12) != 78L) wrong++;
			}
			note(900);
			for (;;) {
				spins_b++;
				if (sum_to(12) != 78L) wrong++;
			}
		}
		costate {
			note(100);
			yield;
			note(101);
			yield;
			note(102);
		}
		note(round);
		per_a[round] = spins_a - before_a;
		per_b[round] = spins_b - before_b;
		if (round == 4) go = 1;
	}
	for (i = 0; expected[i] >= 0; i++) {
		ASSERT(trail[i] == expected[i]);
		if (trail[i] != expected[i]) RECORD(i);
	}
	ASSERT(n == i);
	/* Each body started once and was only ever resumed after that. */
	ASSERT(starts_a == 1);
	ASSERT(starts_b == 1);
	ASSERT(wrong == 0);
	for (i = 0; i < 8; i++) {
		RECORD((int)per_a[i]);
		RECORD((int)per_b[i]);
		ASSERT(per_a[i] > 0L);
		ASSERT(per_b[i] > 2L * per_a[i]);
	}
	/* Every round used up both time slices: 2 + 6 ticks at least. */
	ASSERT(bios_ticks - ticks >= 64);
}
