/* Functions in extended memory, called from root code and from other xmem
 * functions (their pages switched through the bouncer), with int and long
 * parameters and results. */
#use "Exec.lib"
#useix

int depth;

xmem int triple(int v)
{
	return v * 3;
}

xmem long widen(int v)
{
	return (long)v * 100000L;
}

xmem int nested(int v)
{
	depth++;
	return triple(v) + 1;
}

xmem int countdown(int n)
{
	if (n == 0) return 0;
	return 1 + countdown(n - 1);
}

root int from_root(int v)
{
	return nested(v) * 2;
}

main()
{
	ASSERT(triple(14) == 42);
	ASSERT(widen(-3) == -300000L);
	ASSERT(nested(5) == 16);
	ASSERT(depth == 1);
	ASSERT(from_root(2) == 14);
	ASSERT(countdown(20) == 20);
}
