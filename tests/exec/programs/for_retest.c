/* The second test of a for loop, compiled after the increment, leaves out
 * the reload of a word that HL still holds from the increment's last store.
 * Each loop here has a way to reach that test with something else in HL
 * (a continue, a goto, an if around the store, a store through a pointer,
 * a char stored over the word) or reads the stored bytes in another form
 * (a char of an int, an int whose byte changed, a char whose store drops
 * H), so a reload left out where it is needed gives a wrong count. The loops
 * are in functions without debug code, whose statements would each end in
 * a restart, which the look-back does not pass over. */
#use "Exec.lib"
#useix

int g, h, k, m, n;
unsigned char c;
long big;
int *ip;
int table[5];
union { int w; char b[2]; } u;

int twice(int v) { return v + v; }

nodebug void globals(void)
{
	int *p;
	int s;

	n = 0;
	for (g = 0; g < 10; g = g + 1) n = n + 1;
	ASSERT(g == 10 && n == 10);

	/* The stored byte wraps to 0 while HL holds 256. */
	n = 0;
	for (c = 200; c > 100; c = c + 1) n = n + 1;
	ASSERT(c == 0 && n == 56);

	/* The test reads one byte of the word just stored. */
	n = 0;
	for (u.w = 0; u.b[0] < 5; u.w = u.w + 257) n = n + 1;
	ASSERT(u.w == 1285 && n == 5);

	/* A char store into the word after the word's store. */
	n = 0;
	for (u.w = 0x300; u.w < 0x310; u.w = u.w + 0x101, u.b[1] = 3) n = n + 1;
	ASSERT(u.w == 0x310 && n == 16);

	/* A store through a pointer to the tested word. */
	n = 0;
	ip = &k;
	for (k = 0; k < 10; k = k + 1, *ip = 20) n = n + 1;
	ASSERT(k == 20 && n == 1);

	/* The test's first load is of another word. */
	n = 0;
	m = 3;
	for (g = 0; m + g < 10; g = g + 1) n = n + 1;
	ASSERT(g == 7 && n == 7);

	/* The last store is of the word tested, made from another one. */
	n = 0;
	for (g = 0, h = 0; h < 10; g = g + 1, h = g + g) n = n + 1;
	ASSERT(g == 5 && h == 10 && n == 5);

	/* A pointer stepped through an array. */
	for (k = 0; k < 5; k++) table[k] = k * 3;
	s = 0;
	for (p = table; p < table + 5; p = p + 1) s = s + *p;
	ASSERT(s == 30 && p == table + 5);

	n = 0;
	for (big = 0; big < 100000L; big = big + 25000L) n = n + 1;
	ASSERT(big == 100000L && n == 4);
}

/* Loops without an increment: the body's last store comes right before the
 * second test, and other paths join there. */
nodebug void joined_paths(void)
{
	n = 0;
	for (k = 0; k < 10;) {
		n = n + 1;
		if (k >= 5) {
			k = k + 2;
			m = 1000;
			continue;
		}
		k = k + 1;
	}
	ASSERT(k == 11 && n == 8);

	n = 0;
	for (k = 0; k < 10;) {
		n = n + 1;
		k = k + 1;
		if (k == 5) {
			m = 600;
			goto tail;
		}
		k = k + 1;
	tail:;
	}
	ASSERT(k == 11 && n == 6);

	n = 0;
	for (k = 0; k < 10;) {
		n = n + 1;
		k = k + 1;
		m = 900;
		if (k == 4) k = k + 2;
	}
	ASSERT(k == 10 && n == 8);
}

/* Locals: in a frame reached from SP the Tarvex stores and reloads them
 * with SP offsets. */
nodebug void locals(void)
{
	int i, s;
	int *lp;

	s = 0;
	for (i = 0; i < 10; i = i + 1) s = s + i;
	ASSERT(i == 10 && s == 45);

	s = 0;
	for (i = 0; twice(i) < 10; i = i + 1) s = s + 1;
	ASSERT(i == 5 && s == 5);

	s = 0;
	lp = &i;
	for (i = 0; i < 10; i = i + 1, *lp = 30) s = s + 1;
	ASSERT(i == 30 && s == 1);

	s = 0;
	for (i = 0; i < 10;) {
		s = s + 1;
		if (i >= 5) {
			i = i + 2;
			m = 1000;
			continue;
		}
		i = i + 1;
	}
	ASSERT(i == 11 && s == 8);
}

main()
{
	globals();
	joined_paths();
	locals();
}
