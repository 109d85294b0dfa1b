/* Cofunctions that lie in extended memory, called through the bouncer
 * from root code and from an xmem function: one of one instance with
 * parameters and a long result, an indexed one, and a single-user one that
 * a second caller has to wait for. Each round goes back to its caller on
 * the caller's page. */
#use "Exec.lib"
#useix

int trace[60];
int nt;

void note(int v)
{
	if (nt < 60) trace[nt] = v;
	nt++;
}

xmem cofunc long far_count(int base, int n)
{
	int k;
	for (k = 0; k < n; k++) {
		note(base + k);
		yield;
	}
	return 100000L + base;
}

xmem cofunc int far_slot[2](int id)
{
	note(id);
	yield;
	note(id + 1);
	return id * 3;
}

xmem scofunc int far_shared(int id)
{
	note(id);
	yield;
	return id + 7;
}

int a, b, c, d, e, v1, v2;
long l;

/* The same blocks run from an xmem function, so that each return goes
 * back to a caller in the window. */
xmem int far_caller(int base)
{
	int rounds;
	v1 = 0;
	rounds = 0;
	while (v1 == 0 && rounds < 20) {
		rounds++;
		costate {
			v1 = waitfordone { l = far_count(base, 2); a = far_slot[0](base + 10); b = far_slot[1](base + 20); };
		}
	}
	return rounds;
}

const int expected_root[] = { 500, 510, 520, 501, 511, 521, -1 };
const int expected_far[] = { 600, 610, 620, 601, 611, 621, -1 };
const int expected_shared[] = { 40, 50, -1 };

main()
{
	int i, rounds;
	nt = 0;
	v1 = 0;
	rounds = 0;
	while (v1 == 0 && rounds < 20) {
		rounds++;
		costate {
			v1 = waitfordone { l = far_count(500, 2); a = far_slot[0](510); b = far_slot[1](520); };
		}
	}
	ASSERT(v1 == 1);
	ASSERT(rounds == 3);
	ASSERT(l == 100500L);
	ASSERT(a == 1530);
	ASSERT(b == 1560);
	for (i = 0; expected_root[i] >= 0; i++)
		ASSERT(trace[i] == expected_root[i]);
	ASSERT(nt == i);

	nt = 0;
	ASSERT(far_caller(600) == 3);
	ASSERT(l == 100600L);
	ASSERT(a == 1830);
	ASSERT(b == 1860);
	for (i = 0; expected_far[i] >= 0; i++)
		ASSERT(trace[i] == expected_far[i]);
	ASSERT(nt == i);

	/* Two costatements ask for the single-user one: the second waits. */
	nt = 0;
	v1 = v2 = 0;
	rounds = 0;
	while ((v1 == 0 || v2 == 0) && rounds < 20) {
		rounds++;
		costate {
			v1 = waitfordone { c = far_shared(40); };
		}
		costate {
			v2 = waitfordone { d = far_shared(50); };
		}
	}
	ASSERT(c == 47);
	ASSERT(d == 57);
	for (i = 0; expected_shared[i] >= 0; i++)
		ASSERT(trace[i] == expected_shared[i]);
	ASSERT(nt == i);
}
