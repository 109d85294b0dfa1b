/* Cofunctions whose locals lie beyond the reach of IX's displacement (a
 * large array first): a single-instance one copied into a frame on the
 * stack, and an indexed one that runs in place. Their counters and sums
 * survive every yield. */
#use "Exec.lib"
#useix

int trace[20];
int nt;

cofunc int far_sum(int base, int n)
{
	char pad[200];
	int k, sum;
	sum = 0;
	pad[0] = 1;
	for (k = 0; k < n; k++) {
		sum += base + k;
		trace[nt++] = base + k;
		yield;
	}
	return sum + pad[0];
}

cofunc int far_slot[2](int base)
{
	char pad[180];
	int k, sum;
	sum = 0;
	pad[179] = 2;
	for (k = 0; k < 2; k++) {
		sum += base * 10 + k;
		yield;
	}
	return sum + pad[179];
}

main()
{
	int a, b, c, v, rounds;
	a = 0;
	b = 0;
	c = 0;
	v = 0;
	rounds = 0;
	nt = 0;
	while (v == 0 && rounds < 20) {
		rounds++;
		costate {
			v = waitfordone { a = far_sum(100, 3); b = far_slot[0](4); c = far_slot[1](5); };
		}
	}
	ASSERT(v == 1);
	ASSERT(rounds == 4);
	ASSERT(a == 100 + 101 + 102 + 1);
	ASSERT(b == 40 + 41 + 2);
	ASSERT(c == 50 + 51 + 2);
	ASSERT(nt == 3);
	ASSERT(trace[0] == 100);
	ASSERT(trace[2] == 102);
}
