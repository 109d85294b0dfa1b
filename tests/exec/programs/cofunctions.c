/* Cofunctions called from waitfordone blocks in costatements: each call
 * runs a cofunction until it yields, the block goes on round after round
 * until every cofunction has finished, and the results are stored. */
#use "Exec.lib"
#useix

int trace[40];
int nt;

cofunc int count_to(int base, int limit)
{
	int k;
	for (k = 0; k < limit; k++) {
		trace[nt++] = base + k;
		yield;
	}
	return base + limit;
}

cofunc long ping(int base)
{
	trace[nt++] = base;
	yield;
	return 70000L + base;
}

main()
{
	int r1, v, rounds;
	long r2;
	r1 = r2 = 0;
	v = 0;
	rounds = 0;
	nt = 0;
	while (v == 0 && rounds < 20) {
		rounds++;
		costate {
			v = waitfordone { r1 = count_to(100, 3); r2 = ping(200); };
		}
	}
	RECORD(rounds);
	ASSERT(v == 1);
	ASSERT(r1 == 103);
	ASSERT(r2 == 70200L);
	ASSERT(nt == 4);
	ASSERT(trace[0] == 100);
	ASSERT(trace[1] == 200);
	ASSERT(trace[2] == 101);
	ASSERT(trace[3] == 102);
	ASSERT(rounds == 4);

	/* A new block starts the cofunction again from its top. */
	v = 0;
	rounds = 0;
	nt = 0;
	while (v == 0 && rounds < 20) {
		rounds++;
		costate {
			v = waitfordone { r1 = count_to(10, 2); };
		}
	}
	ASSERT(v == 1);
	ASSERT(r1 == 12);
	ASSERT(nt == 2);
	ASSERT(trace[0] == 10);
	ASSERT(trace[1] == 11);
}
