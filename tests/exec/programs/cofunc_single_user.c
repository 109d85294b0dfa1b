/* A single-user cofunction serves one caller at a time: a second
 * costatement asking for it waits until the first one's call has
 * finished, then gets it. */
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

const int expected[] = { 10, 11, 20, 21, -1 };

main()
{
	int x, y, vx, vy, rounds, i;
	x = y = vx = vy = rounds = nt = 0;
	while ((vx == 0 || vy == 0) && rounds < 20) {
		rounds++;
		costate {
			vx = waitfordone { x = shared(1, 2); };
		}
		costate {
			vy = waitfordone { y = shared(2, 2); };
		}
	}
	ASSERT(vx == 1);
	ASSERT(vy == 1);
	ASSERT(x == 100);
	ASSERT(y == 200);
	ASSERT(rounds == 5);
	for (i = 0; expected[i] >= 0; i++)
		ASSERT(trace[i] == expected[i]);
	ASSERT(nt == i);
}
