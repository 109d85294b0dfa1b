/* A firsttime function called inside a costatement is given the
 * costatement's data block as its first argument, pushed after the others:
 * each costatement its own block, the same one at every call. */
#use "Exec.lib"
#useix

int blocks[4];
int calls;

firsttime int once(void *data, int x)
{
	if (calls < 4) blocks[calls] = (int)data;
	calls++;
	return x;
}

main()
{
	int round, a, b;
	calls = 0;
	a = b = 0;
	for (round = 0; round < 2; round++) {
		costate {
			a = once(3);
		}
		costate {
			b = once(5);
		}
	}
	ASSERT(a == 3);
	ASSERT(b == 5);
	ASSERT(calls == 4);
	ASSERT(blocks[0] != 0);
	ASSERT(blocks[0] != blocks[1]);
	ASSERT(blocks[0] == blocks[2]);
	ASSERT(blocks[1] == blocks[3]);
}
