/* A costatement with a waitfordone block calling two cofunctions (one in
 * root, one in extended memory), and two slices, all inside a function
 * that lies in extended memory: the xmem function runs its loop, each
 * round stepping the costatement and the slices, and the values and their
 * order are checked. One slice never yields and keeps calling another xmem
 * function, so the tick stops it on whichever page it is and the next
 * round resumes it there. */
#use "Exec.lib"
#useix

int trail[60];
int n, go, wrong;
long spins;
int r1, r2, v;

void note(int w)
{
	if (n < 60) trail[n] = w;
	n++;
}

cofunc int steps(int base, int count)
{
	int k;
	for (k = 0; k < count; k++) {
		note(base + k);
		yield;
	}
	return base + count;
}

xmem cofunc int two_steps(int base)
{
	note(base);
	yield;
	note(base + 1);
	return base * 2;
}

xmem int far_sum(int k)
{
	if (k == 0) return 0;
	return k + far_sum(k - 1);
}

xmem int run_tasks(int rounds)
{
	int round;
	for (round = 0; round < rounds; round++) {
		costate {
			v = waitfordone { r1 = steps(100, 3); r2 = two_steps(300); };
			note(1);
		}
		slice(160, 5) {
			note(500);
			yield;
			note(501);
			waitfor(go);
			note(502);
		}
		slice(200, 2) {
			for (;;) {
				spins++;
				if (far_sum(10) != 55) wrong++;
			}
		}
		note(round);
		if (round == 3) go = 1;
	}
	return round * 10;
}

const int expected[] = {
	/* round 0 */ 100, 300, 500, 0,
	/* round 1 */ 101, 301, 501, 1,
	/* round 2 */ 102, 2,
	/* round 3 */ 1, 3,
	/* round 4 */ 100, 300, 502, 4,
	/* round 5 */ 101, 301, 500, 5,
	-1
};

main()
{
	int i, result;
	long before;
	n = 0;
	go = 0;
	result = run_tasks(6);
	ASSERT(result == 60);
	ASSERT(v == 1);
	ASSERT(r1 == 103);
	ASSERT(r2 == 600);
	for (i = 0; expected[i] >= 0; i++) {
		ASSERT(trail[i] == expected[i]);
		if (trail[i] != expected[i]) RECORD(i);
	}
	ASSERT(n == i);
	ASSERT(wrong == 0);
	ASSERT(spins > 0L);
	/* The stopped slice goes on where it was in a later call. */
	before = spins;
	result = run_tasks(1);
	ASSERT(result == 10);
	ASSERT(spins > before);
	ASSERT(wrong == 0);
}
