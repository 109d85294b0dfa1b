/* A single-user cofunction whose owner stops calling it: the loop head
 * finds it left behind at its second pass, runs its abandon section and
 * frees it, and another caller gets it. */
#use "Exec.lib"
#useix

int abandoned, nt, vb, rounds;
int trace[20];

scofunc int shared(int id)
{
	abandon {
		abandoned++;
	}
	trace[nt++] = id;
	yield;
	trace[nt++] = id;
	yield;
	return id;
}

void loop_head();
#asm
loop_head::
	jp _loophead
#endasm

main()
{
	int b;
	abandoned = nt = vb = rounds = 0;
	/* The first caller runs one round and is never seen again. */
	costate {
		waitfordone { shared(1); };
	}
	/* The second one asks in vain while the first holds the cofunction. */
	costate {
		vb = waitfordone { b = shared(2); };
	}
	ASSERT(vb == 0);
	loop_head();
	ASSERT(abandoned == 0);
	loop_head();
	ASSERT(abandoned == 1);
	while (vb == 0 && rounds < 10) {
		rounds++;
		costate {
			vb = waitfordone { b = shared(2); };
		}
	}
	ASSERT(vb == 1);
	ASSERT(b == 2);
	ASSERT(nt == 3);
	ASSERT(trace[0] == 1 && trace[1] == 2 && trace[2] == 2);
	loop_head();
	loop_head();
	ASSERT(abandoned == 1);
}
