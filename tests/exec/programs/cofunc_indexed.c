/* An indexed cofunction: each instance keeps its own locals and
 * parameters while three calls of different instances run side by side in
 * one waitfordone block. An index read from a local that lies beyond the
 * reach of an IX displacement (so that it is found from SP) is the same on
 * the block's first pass, when the call's arguments are pushed, and on the
 * later ones; a chained assignment to the cofunction's locals, which are
 * reached through their addresses, stores the value in both. */
#use "Exec.lib"
#useix

int trace[40];
int nt;

cofunc int count_up[3](int id, int count)
{
	int k, sum;
	sum = k = 0;
	for (k = 0; k < count; k++) {
		sum += id;
		trace[nt++] = id * 10 + k;
		yield;
	}
	return sum;
}

const int expected[] = { 10, 20, 30, 11, 21, 22, -1 };

main()
{
	char buf[200];
	int a, b, c, v, rounds, i, k, x;
	buf[0] = 0;
	a = b = c = v = rounds = nt = 0;
	while (v == 0 && rounds < 20) {
		rounds++;
		costate {
			v = waitfordone { a = count_up[0](1, 2); b = count_up[2](2, 3); c = count_up[1](3, 1); };
		}
	}
	ASSERT(v == 1);
	ASSERT(rounds == 4);
	ASSERT(a == 2);
	ASSERT(b == 6);
	ASSERT(c == 3);
	for (i = 0; expected[i] >= 0; i++)
		ASSERT(trace[i] == expected[i]);
	ASSERT(nt == i);

	k = 1;
	x = rounds = nt = 0;
	while (x == 0 && rounds < 20) {
		rounds++;
		costate {
			waitfordone { x = count_up[k + 1](4, 2); };
		}
	}
	ASSERT(x == 8);
	ASSERT(rounds == 3);
	ASSERT(nt == 2 && trace[0] == 40 && trace[1] == 41);
	ASSERT(k == 1);
}
