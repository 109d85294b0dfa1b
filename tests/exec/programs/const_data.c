/* Statics and initialised constant data: tables of ints, longs and
 * structures, strings. */
#use "Exec.lib"
#useix

struct entry { int key; int value; };

const int squares[5] = { 0, 1, 4, 9, 16 };
const long big[3] = { 100000L, -200000L, 300000L };
/* 4000000000 is above 2147483647, the largest signed long, so this entry holds only as unsigned. */
const unsigned long ubig[2] = { 4000000000UL, 1UL };
const struct entry table[2] = { { 10, 100 }, { 20, 400 } };
const char text[] = "hello";
long r;
int i, n;

int counter()
{
	/* Has no initialiser: the third call gives 3 only if the count starts at zero and is kept
	   between calls. */
	static int calls;
	calls++;
	return calls;
}

main()
{
	ASSERT(squares[3] == 9);
	/* An index held in a variable, where the check above uses a constant one. */
	i = 4;
	ASSERT(squares[i] == 16);

	r = big[1];
	ASSERT(r == -200000L);
	r = big[0] + big[2];
	ASSERT(r == 400000L);
	i = 2;
	r = big[i];
	ASSERT(r == 300000L);
	ASSERT(big[1] < 0L);
	ASSERT(ubig[0] == 4000000000UL);

	n = table[1].key;
	ASSERT(n == 20);
	i = 0;
	n = table[i].value;
	ASSERT(n == 100);
	n = 0;
	/* Only the entry at index 1 has key 20, so n ends as 400. */
	for (i = 0; i < 2; i++)
		if (table[i].key == 20) n = table[i].value;
	ASSERT(n == 400);

	ASSERT(text[0] == 'h');
	ASSERT(text[4] == 'o');
	ASSERT(text[5] == 0);

	counter();
	counter();
	ASSERT(counter() == 3);
}
