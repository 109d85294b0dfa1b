/* An operator whose constant operand makes it an identity (x + 0, x - 0L,
 * x * 1, x * 0, x % 1, 0 / x) emits no code of its own. The other operand
 * may have been pushed while the constant was computed: it is still popped
 * (or dropped) once, whatever its width, and the locals after it are still
 * found where they are. The locals lie beyond the reach of an IX
 * displacement, so that their addresses depend on the stack's depth. */
#use "Exec.lib"
#useix

long lv[4];
int ia[4];
int arr[4];
char ca[4];
float fv[4];
int *pa[2];

long remainder_by_one(void)
{
	char buf[200];
	int i;
	int k;
	long v;
	buf[0] = 0;
	i = 0;
	v = 7L;
	k = ia[i] % (arr[i] * 0 + 1);
	v = k + v;
	return v;
}

long plus_folded_zero(void)
{
	char buf[200];
	int i;
	long v;
	buf[0] = 0;
	i = 0;
	v = 7L;
	v = v + (ia[i] + arr[i] * 0);
	return v;
}

long minus_folded_zero(void)
{
	char buf[200];
	int i;
	long v;
	buf[0] = 0;
	i = 0;
	v = 7L;
	v = v + (lv[i] - arr[i] * 0L);
	return v;
}

long times_folded_one(void)
{
	char buf[200];
	int i;
	long v;
	buf[0] = 0;
	i = 0;
	v = 7L;
	v = v + (ia[i] * (arr[i] * 0 + 1));
	return v;
}

long returned_sum(long v, int u)
{
	char buf[200];
	int i;
	buf[0] = 0;
	i = 0;
	if (u)
		return lv[i] + arr[i] * 0L;
	i++;
	return v * 10L + i;
}

/* Each value read after an identity, with the operand pushed before it of
 * one, two or four bytes. */
int widths(void)
{
	char buf[200];
	int i;
	int k;
	long v;
	int after;
	buf[0] = 0;
	i = 1;
	after = 5;
	k = ia[i] * (arr[i] * 0);
	ASSERT(k == 0);
	ASSERT(after == 5);
	v = lv[i] * (arr[i] * 0);
	ASSERT(v == 0L);
	ASSERT(after == 5);
	v = lv[i] % (arr[i] * 0 + 1);
	ASSERT(v == 0L);
	ASSERT(after == 5);
	k = ca[i] + (arr[i] * 0);
	ASSERT(k == 'b');
	ASSERT(after == 5);
	k = 0 / ia[i];
	ASSERT(k == 0);
	k = 0 % ia[i];
	ASSERT(k == 0);
	v = (lv[i] + arr[i] * 0) * 2L;
	ASSERT(v == 80L);
	ASSERT(after == 5);
	return after;
}

/* A char pointer scales its offset by 1: no code, the pushed offset is popped
 * by the addition once. */
int char_pointer_offset(void)
{
	char buf[200];
	int i;
	char *cp;
	int after;
	buf[0] = 0;
	i = 1;
	after = 6;
	cp = ca;
	ASSERT(*(ia[i] + cp) == 'c');
	ASSERT(after == 6);
	return after;
}

/* The identities of the other operators and types, and in a function
 * compiled for size. */
int more_identities(void)
{
	char buf[200];
	int i;
	int k;
	long v;
	float f;
	int after;
	int *p;
	buf[0] = 0;
	i = 1;
	after = 9;
	k = ia[i] / (arr[i] * 0 + 1);
	ASSERT(k == 2);
	k = 0 * ia[i] + (arr[i] * 0);
	ASSERT(k == 0);
	k = (ia[i] - (arr[i] * 0)) * 3;
	ASSERT(k == 6);
	v = (lv[i] * (arr[i] * 0 + 1)) + (ia[i] + arr[i] * 0);
	ASSERT(v == 42L);
	f = fv[i] * (arr[i] * 0 + 1);
	ASSERT(f == 2.5);
	f = fv[i] + (arr[i] * 0);
	ASSERT(f == 2.5);
	p = pa[i] + (arr[i] * 0);
	ASSERT(p == ia + 2);
	k = *(pa[i] + (arr[i] * 0));
	ASSERT(k == 5);
	k = (ia[i] + arr[i] * 0) < (ia[i] + arr[i] * 0 + 1);
	ASSERT(k == 1);
	ASSERT(after == 9);
	return after;
}

size int sized(void)
{
	char buf[200];
	int i;
	int k;
	int after;
	buf[0] = 0;
	i = 1;
	after = 4;
	k = ia[i] % (arr[i] * 0 + 1);
	ASSERT(k == 0);
	k = ia[i] + arr[i] * 0;
	ASSERT(k == 2);
	ASSERT(after == 4);
	return after;
}

/* An identity's result used by unary operators, casts, the conditional
 * operator, arguments and tests. */
int add3(int a, int b, int c)
{
	return a + b * 10 + c * 100;
}

int unary_and_casts(void)
{
	char buf[200];
	int i;
	int k;
	long v;
	char c;
	int after;
	buf[0] = 0;
	i = 1;
	after = 3;
	k = -(ia[i] + arr[i] * 0);
	ASSERT(k == -2);
	k = ~(ia[i] + arr[i] * 0);
	ASSERT(k == ~2);
	k = !(ia[i] + arr[i] * 0);
	ASSERT(k == 0);
	c = (char)(ia[i] + arr[i] * 0);
	ASSERT(c == 2);
	v = (long)(ia[i] + arr[i] * 0);
	ASSERT(v == 2L);
	k = i ? ia[i] + arr[i] * 0 : after;
	ASSERT(k == 2);
	k = i ? after : ia[i] + arr[i] * 0;
	ASSERT(k == 3);
	k = add3(ia[i] + arr[i] * 0, after, ia[i] * 1);
	ASSERT(k == 2 + 30 + 200);
	k = (ia[i] + arr[i] * 0) == 2 && (lv[i] * 1L) == 40L;
	ASSERT(k == 1);
	if ((ia[i] + arr[i] * 0) != 2)
		ASSERT(0);
	v = lv[i] + (ia[i] + arr[i] * 0L);
	ASSERT(v == 42L);
	k = ia[ia[i] * 1 - 1] + 0;
	ASSERT(k == 2);
	ASSERT(after == 3);
	return after;
}

main()
{
	ia[0] = 30; ia[1] = 2;
	arr[0] = 3; arr[1] = 4;
	lv[0] = 1000L; lv[1] = 40L;
	ca[0] = 'a'; ca[1] = 'b'; ca[2] = 'c'; ca[3] = 'd';
	ASSERT(remainder_by_one() == 7L);
	ASSERT(plus_folded_zero() == 37L);
	ASSERT(minus_folded_zero() == 1007L);
	ASSERT(times_folded_one() == 37L);
	ASSERT(returned_sum(100L, 0) == 1001L);
	ASSERT(returned_sum(100L, 1) == 1000L);
	ASSERT(widths() == 5);
	ASSERT(char_pointer_offset() == 6);
	ia[2] = 5;
	arr[1] = 7;
	fv[1] = 2.5;
	pa[1] = ia + 2;
	ASSERT(more_identities() == 9);
	ASSERT(sized() == 4);
	ASSERT(unary_and_casts() == 3);
}
