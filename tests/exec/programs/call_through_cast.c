/* A function called through a cast of its name to a pointer to function,
 * beside the forms that already worked: through "*", a variable of the
 * pointer type and a cast of such a variable. */
#use "Exec.lib"
#useix

typedef long (*lf1)();
typedef int (*if1)();

long dbl(long l)
{
	return l + l;
}

int neg(int i)
{
	return -i;
}

main()
{
	lf1 p;
	if1 q;
	long r;
	int k;
	r = ((lf1)dbl)(3L); ASSERT(r == 6L);
	r = (*(lf1)dbl)(4L); ASSERT(r == 8L);
	p = dbl; r = p(5L); ASSERT(r == 10L);
	r = ((lf1)p)(6L); ASSERT(r == 12L);
	k = ((if1)neg)(7) + 1; ASSERT(k == -6);
	q = (if1)neg; k = q(8); ASSERT(k == -8);
	r = ((lf1)dbl)(((lf1)dbl)(9L)); ASSERT(r == 36L);
}
