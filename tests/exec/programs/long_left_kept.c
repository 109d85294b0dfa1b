/* A 4-byte left operand already computed into BC:DE (a routine's result, a
 * negation, a call) stays the left operand while the right operand is read
 * through a pointer: each operator's routine finds the left value on the
 * stack and the stack ends where it began. One slot a case, each case on a
 * line of its own, so that a failed check names its case. */
#use "Exec.lib"
#useix

#define CASE(n, e, w) got[n] = (e); ASSERT(got[n] == (w))

struct pair { int a; long b; };

long got[48];
float fgot[2];
long lb[2];
int ib[2];
char cb[2];
unsigned long ub[1];
float fb[1];
int *gip;
long *glp;
struct pair gpr;

long lf(long x)
{
	return x * 100L;
}

void pointer_right(void)
{
	long *lp;
	int *ip;
	char *cp;
	unsigned long *up;
	struct pair *pp;
	long acc;
	unsigned long uacc;
	acc = 1000L;
	uacc = 3000000000UL;
	lp = lb;
	ip = ib;
	cp = cb;
	up = ub;
	pp = &gpr;
	/* each operator, the left a product */
	CASE(0, acc * 5L + *lp, 5007L);
	CASE(1, acc * 5L - *lp, 4993L);
	CASE(2, acc * 5L * *lp, 35000L);
	CASE(3, acc * 5L / *lp, 714L);
	CASE(4, acc * 5L % *lp, 2L);
	CASE(5, acc * 5L << *ip, 40000L);
	CASE(6, acc * 5L >> *ip, 625L);
	CASE(7, acc * 5L ^ *lp, 5007L);
	CASE(8, acc * 5L | *lp, 5007L);
	CASE(9, acc * 5L & *lp, 0L);
	CASE(10, acc * 5L == *lp, 0L);
	CASE(11, acc * 5L == lp[1], 1L);
	CASE(12, acc * 5L != *lp, 1L);
	CASE(13, acc * 5L < *lp, 0L);
	CASE(14, acc * 5L > *lp, 1L);
	CASE(15, acc * 5L <= lp[1], 1L);
	CASE(16, acc * 5L >= *lp, 1L);
	/* each computed left form */
	CASE(17, (acc | 1L) + *lp, 1008L);
	CASE(18, -acc + *lp, -993L);
	CASE(19, acc + 1L + *lp, 1008L);
	CASE(20, lf(5L) + *lp, 507L);
	CASE(21, lf(5L) - *ip, 497L);
	/* each right form read through a pointer */
	CASE(22, acc * 5L + *ip, 5003L);
	CASE(23, acc * 5L + *cp, 5002L);
	CASE(24, acc * 5L + ip[0], 5003L);
	CASE(25, acc * 5L + *(ip + 1), 5004L);
	CASE(26, acc * 5L + *gip, 5003L);
	CASE(27, acc * 5L - *glp, 4993L);
	CASE(28, -acc * *cp, -2000L);
	CASE(29, (acc | 1L) - *ip, 998L);
	/* unsigned long */
	CASE(30, uacc / 3UL + *up, 1000000007UL);
	CASE(31, uacc * 1UL % *up, 3000000000UL % 7UL);
	CASE(32, (uacc | 1UL) > *up, 1L);
	/* more left forms, and a member read through a pointer */
	CASE(33, (acc << 2) + *lp, 4007L);
	CASE(34, ~acc + *lp, -994L);
	CASE(35, lf(2L) * *lp, 1400L);
	CASE(36, (acc * 5L + *lp) * 2L + *lp, 10021L);
	CASE(37, acc * 5L + pp->b, 75000L);
	CASE(38, -acc - pp->a, -1005L);
}

void float_right(void)
{
	float *fp;
	float f;
	f = 1.5;
	fp = fb;
	fgot[0] = f * 2.0 + *fp;
	ASSERT(fgot[0] == 3.25);
	fgot[1] = f * 2.0 - *fp;
	ASSERT(fgot[1] == 2.75);
}

/* Forms that never lost their left operand. */
void kept_forms(void)
{
	struct pair pr;
	struct pair *p;
	int *ip;
	long acc;
	long k;
	int j;
	int i;
	acc = 1000L;
	k = 9L;
	j = 1;
	i = 100;
	ip = ib;
	p = &pr;
	pr.a = 5;
	CASE(40, acc - *ip, 997L);
	CASE(41, acc * 5L + k, 5009L);
	CASE(42, acc * 5L + ib[j], 5004L);
	CASE(43, acc * 5L + p->a, 5005L);
	CASE(44, acc * 5L + (long)*ip, 5003L);
	CASE(45, *ip + acc * 5L, 5003L);
	CASE(46, i * 5 + *ip, 503L);
	CASE(47, i * 5 - ip[1], 496L);
}

main()
{
	lb[0] = 7L;
	lb[1] = 5000L;
	ib[0] = 3;
	ib[1] = 4;
	cb[0] = 2;
	ub[0] = 7UL;
	fb[0] = 0.25;
	gip = ib;
	glp = lb;
	gpr.a = 5;
	gpr.b = 70000L;
	pointer_right();
	float_right();
	kept_forms();
}
