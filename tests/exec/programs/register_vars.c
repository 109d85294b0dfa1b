/* Register variables live in root data: a function that has them keeps
 * their values of the caller on its frame while it runs, so that recursion
 * gives each call its own. Frame routines with and without single-step
 * code, for size, and the copy made inline, which must leave the return
 * value alone. */
#use "Exec.lib"
#useix

int stepped(int n)
{
	register int keep;
	keep = n * 10;
	if (n > 0)
		stepped(n - 1);
	return keep;
}

size int sized(int n)
{
	register int keep, other;
	keep = n * 10;
	other = n;
	if (n > 0)
		sized(n - 1);
	return keep + other;
}

nodebug size int quiet(int n)
{
	register int keep;
	keep = n + 7;
	if (n > 0)
		quiet(n - 1);
	return keep;
}

nodebug int inline_copy(int n)
{
	register int a, b, c, d;
	a = n; b = n + 1; c = n + 2; d = n + 3;
	if (n > 0)
		inline_copy(n - 1);
	return a + b + c + d;
}

/* The inline restore of one register variable pops it through HL. */
nodebug int inline_pop(int n)
{
	register int keep;
	keep = n * 3;
	if (n > 0)
		inline_pop(n - 1);
	return keep + 1;
}

nodebug long inline_long(int n)
{
	register int keep;
	keep = n;
	if (n > 0)
		inline_long(n - 1);
	return 70000L + keep;
}

main()
{
	ASSERT(stepped(3) == 30);
	ASSERT(sized(4) == 44);
	ASSERT(quiet(5) == 12);
	ASSERT(inline_copy(2) == 14);
	ASSERT(inline_pop(4) == 13);
	ASSERT(inline_long(3) == 70003L);
}
