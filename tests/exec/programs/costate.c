/* Three costatements through twelve rounds of yields and waitfors: the
 * order in which their steps run is logged and checked. */
#use "Exec.lib"
#useix

int trail[80];
int n, round, ticks;

void note(int v)
{
	if (n < 80) trail[n] = v;
	n++;
}

/* A yields after its first step and then waits for an even round; B yields
 * twice; C waits until the tick count, which wraps after 3, reaches 3. Each
 * starts again from the top once its body has run through. */
const int expected[] = {
	/* round 0 */ 10, 20, 30,
	/* round 1 */ 21,
	/* round 2 */ 11, 12, 22,
	/* round 3 */ 10, 20, 31,
	/* round 4 */ 11, 12, 21, 30,
	/* round 5 */ 10, 22,
	/* round 6 */ 11, 12, 20,
	/* round 7 */ 10, 21, 31,
	/* round 8 */ 11, 12, 22, 30,
	/* round 9 */ 10, 20,
	/* round 10 */ 11, 12, 21,
	/* round 11 */ 10, 22, 31,
	-1
};

main()
{
	int i;
	n = 0;
	ticks = 0;
	for (round = 0; round < 12; round++) {
		costate {
			note(10);
			yield;
			waitfor((round & 1) == 0);
			note(11);
			note(12);
		}
		costate {
			note(20);
			yield;
			note(21);
			yield;
			note(22);
		}
		costate {
			note(30);
			waitfor(ticks >= 3);
			note(31);
		}
		ticks++;
		if (ticks > 3) ticks = 0;
	}
	for (i = 0; expected[i] >= 0; i++) {
		ASSERT(trail[i] == expected[i]);
		if (trail[i] != expected[i]) RECORD(i);
	}
	ASSERT(n == i);
}
