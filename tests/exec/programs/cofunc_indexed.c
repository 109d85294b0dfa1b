/* An indexed cofunction: each instance keeps its own locals and
 * parameters while three calls of different instances run side by side in
 * one waitfordone block. */
#use "Exec.lib"
#useix

int trace[40];
int nt;

cofunc int count_up[3](int id, int count)
{
	int k, sum;
	sum = 0;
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
	int a, b, c, v, rounds, i;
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
}
