/* One single-user cofunction called by two items of the same waitfordone
 * block: the first item gets it, the second waits until the first call
 * has finished and then gets it with its own arguments; the block is done
 * when both are. */
#use "Exec.lib"
#useix

int trace[40];
int nt;

scofunc int shared(int id, int n)
{
	int k;
	for (k = 0; k < n; k++) {
		trace[nt++] = id * 10 + k;
		yield;
	}
	return id * 100;
}

const int expected[] = { 10, 11, 12, 20, 21, -1 };

main()
{
	int a, b, v, rounds, i;
	a = b = v = rounds = nt = 0;
	while (v == 0 && rounds < 20) {
		rounds++;
		costate {
			v = waitfordone { a = shared(1, 3); b = shared(2, 2); };
		}
	}
	RECORD(rounds);
	ASSERT(v == 1);
	ASSERT(a == 100);
	ASSERT(b == 200);
	for (i = 0; expected[i] >= 0; i++)
		ASSERT(trace[i] == expected[i]);
	ASSERT(nt == i);
	/* A second block gets it again, the items in the same order. */
	v = 0;
	nt = 0;
	while (v == 0 && rounds < 40) {
		rounds++;
		costate {
			v = waitfordone { a = shared(3, 1); b = shared(4, 1); };
		}
	}
	ASSERT(v == 1);
	ASSERT(a == 300);
	ASSERT(b == 400);
	ASSERT(nt == 2);
	ASSERT(trace[0] == 30);
	ASSERT(trace[1] == 40);
}
