/* Control flow: switch (dense, sparse, negative cases, default, fall
 * through), loops with break and continue, goto; function pointers and
 * recursion. */
#use "Exec.lib"
#useix

int dense(int v)
{
	switch (v) {
	case 0: return 100;
	case 1: return 101;
	case 2: return 102;
	case 3:
	case 4: return 134;
	default: return -1;
	}
}

int sparse(int v)
{
	int r;
	r = 0;
	/* No default here: a value without a case, such as 8, leaves r at 0. */
	switch (v) {
	case -30000: r = 1; break;
	case -1: r = 2; break;
	/* No break, so 7 runs on into the next case and gives 3 + 10 = 13, while 1000 enters there
	   with r still 0 and gives 10. */
	case 7: r = 3;
	case 1000: r += 10; break;
	case 32767: r = 5; break;
	}
	return r;
}

int fact(int n)
{
	if (n <= 1) return 1;
	return n * fact(n - 1);
}

int fib(int n)
{
	return n < 2 ? n : fib(n - 1) + fib(n - 2);
}

int twice(int v) { return v + v; }
int negate(int v) { return -v; }

/* The pointer's parameter list is empty, so the declaration does not check the argument passed
   through it. */
int apply(int (*f)(), int v)
{
	return (*f)(v);
}

main()
{
	int i, n;
	int (*op)();
	ASSERT(dense(0) == 100);
	ASSERT(dense(2) == 102);
	ASSERT(dense(3) == 134);
	ASSERT(dense(4) == 134);
	ASSERT(dense(5) == -1);
	ASSERT(dense(-1) == -1);
	ASSERT(sparse(-30000) == 1);
	ASSERT(sparse(-1) == 2);
	ASSERT(sparse(7) == 13);
	ASSERT(sparse(1000) == 10);
	ASSERT(sparse(32767) == 5);
	ASSERT(sparse(8) == 0);

	n = 0;
	for (i = 0; i < 100; i++) {
		/* Multiples of 3 skip the limit test too, so 21 passes and the loop breaks at 22. The sum
		   is 210 for 1 to 20 less 63 for the multiples of 3, which is 147. */
		if (i % 3 == 0) continue;
		if (i > 20) break;
		n += i;
	}
	ASSERT(n == 147);
	n = 0;
	i = 10;
	do {
		n += i;
	} while (--i > 0);
	ASSERT(n == 55);
	n = 0;
	i = 0;
again:
	n += 2;
	if (++i < 5) goto again;
	ASSERT(n == 10);

	ASSERT(fact(7) == 5040);
	ASSERT(fib(15) == 610);

	op = twice;
	ASSERT((*op)(21) == 42);
	op = negate;
	ASSERT(op(5) == -5);
	ASSERT(apply(twice, 8) == 16);
	ASSERT(apply(negate, -8) == 8);
}
