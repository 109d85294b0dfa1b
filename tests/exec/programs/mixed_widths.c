/* A computed left operand against a right operand of the other width
 * (int against long, long against int) whose value comes from unary
 * code, ?:, && or ||: the left value must survive the right's code. */
#use "Exec.lib"
#useix

long lv, lz;
int iv, iz, a, b;
char c1, c2;
int arr[3];

long one() { return 1L; }
int two() { return 2; }

main()
{
	long r;
	int k;
	int *p;
	lv = 100000L; iv = 5; a = 1; b = 3; lz = 0L; iz = 0;

	/* long left, int right */
	r = (lv + 1L) * -iv;
	ASSERT(r == -500005L);
	r = (lv + 1L) + ~iv;
	ASSERT(r == 100001L - 6L);
	r = (lv + 1L) - !iv;
	ASSERT(r == 100001L);
	r = (lv + 1L) - !iz;
	ASSERT(r == 100000L);
	r = (lv + 1L) + (iv ? a : b);
	ASSERT(r == 100002L);
	r = (lv + 1L) + (iv && a);
	ASSERT(r == 100002L);
	r = (lv + 1L) + (iz || a);
	ASSERT(r == 100002L);
	r = one() + -iv;
	ASSERT(r == -4L);
	r = one() + (long)-iv;
	ASSERT(r == -4L);
	r = one() + (long)~iv;
	ASSERT(r == -5L);
	r = one() - -two();
	ASSERT(r == 3L);

	/* int left, long right */
	r = (a + b) - !lv;
	ASSERT(r == 4L);
	r = (a + b) - !lz;
	ASSERT(r == 3L);
	r = (a + b) + -lv;
	ASSERT(r == -99996L);
	r = (a + b) + ~lv;
	ASSERT(r == 4L - 100001L);
	r = (a + b) + (iv ? lv : lz);
	ASSERT(r == 100004L);
	r = (a + b) * (lv && iv);
	ASSERT(r == 4L);
	r = (a + b) + (lz || iz);
	ASSERT(r == 4L);
	r = two() + -lv;
	ASSERT(r == -99998L);

	/* the right operand computed by a binary operator or a shift */
	r = (lv + 1L) * (iv + 1);
	ASSERT(r == 600006L);
	r = (lv + 1L) + iv * 3;
	ASSERT(r == 100016L);
	r = (lv + 1L) + (iv << 1);
	ASSERT(r == 100011L);
	r = (lv + 1L) + (iv == 5);
	ASSERT(r == 100002L);
	r = (iv + 1) + (lv + 1L);
	ASSERT(r == 100007L);
	r = (a + b) * (lv - 99999L);
	ASSERT(r == 4L);

	/* char operands beside int and long ones */
	c1 = 10; c2 = 20;
	k = (c1 + c2) + -iv;
	ASSERT(k == 25);
	k = (c1 + c2) + (iv + 1);
	ASSERT(k == 36);
	r = (c1 + c2) + -lv;
	ASSERT(r == -99970L);
	r = (lv + 1L) + (c1 ? c2 : c1);
	ASSERT(r == 100021L);
	k = (a + b) + (c1 ? -iv : c2);
	ASSERT(k == -1);

	/* a destination's address waits while the value is computed */
	{
		p = &arr[1];
		*p = c1 ? 10 : 20;
		ASSERT(arr[1] == 10);
		*p = iz ? 10 : 20;
		ASSERT(arr[1] == 20);
		k = 2;
		arr[k] = c1 && iz;
		ASSERT(arr[2] == 0);
		arr[k] = c1 || iz;
		ASSERT(arr[2] == 1);
		*p = -lv;
		ASSERT(arr[1] == -(int)lv);
		*p = !lv;
		ASSERT(arr[1] == 0);
	}

	/* same widths stay right */
	k = (a + b) * -iv;
	ASSERT(k == -20);
	r = (lv + 1L) * -lv;
	ASSERT(r == (lv + 1L) * (0L - lv));
	RECORD(k);
}
