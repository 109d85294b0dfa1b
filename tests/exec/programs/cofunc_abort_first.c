/* How a waitfordone block ends: when every call has finished (value 1),
 * at once when a cofunction aborts (the aborting item's number negated),
 * and for waitforfirstdone when the first call finishes (that item's
 * number), with and without variables taking the values. Each item calls
 * an instance of its own. */
#use "Exec.lib"
#useix

int trace[40];
int nt, stop_id;

cofunc int until[2](int id, int n)
{
	int k;
	for (k = 0; k < n; k++) {
		trace[nt++] = id * 10 + k;
		if (id == stop_id && k == 1) abort;
		yield;
	}
	return id;
}

int a, b, v, rounds;

void start(void)
{
	a = b = v = rounds = nt = 0;
}

main()
{
	start();
	stop_id = 0;
	while (v == 0 && rounds < 20) {
		rounds++;
		costate {
			v = waitfordone { a = until[0](1, 2); b = until[1](2, 1); };
		}
	}
	ASSERT(v == 1);
	ASSERT(a == 1 && b == 2);
	ASSERT(rounds == 3);

	start();
	stop_id = 2;
	while (v == 0 && rounds < 20) {
		rounds++;
		costate {
			v = waitfordone { a = until[0](1, 5); b = until[1](2, 3); };
		}
	}
	ASSERT(v == -2);
	ASSERT(rounds == 2);
	ASSERT(a == 0 && b == 0);
	ASSERT(nt == 4 && trace[2] == 11 && trace[3] == 21);

	start();
	stop_id = 0;
	while (v == 0 && rounds < 20) {
		rounds++;
		costate {
			v = waitforfirstdone { until[0](1, 3); until[1](2, 1); };
		}
	}
	ASSERT(v == 2);
	ASSERT(rounds == 2);
	ASSERT(nt == 3);

	start();
	while (v == 0 && rounds < 20) {
		rounds++;
		costate {
			v = waitforfirstdone { a = until[0](1, 3); b = until[1](2, 1); };
		}
	}
	ASSERT(v == 2);
	ASSERT(rounds == 2);
	ASSERT(a == 0 && b == 2);

	/* The aborted cofunction starts again from its top in a new block. */
	start();
	stop_id = 1;
	while (v == 0 && rounds < 20) {
		rounds++;
		costate {
			v = waitfordone { a = until[0](1, 1); };
		}
	}
	ASSERT(v == 1);
	ASSERT(a == 1);
	ASSERT(nt == 1 && trace[0] == 10);
}
