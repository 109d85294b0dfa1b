/* A negative int constant that becomes a long or an unsigned long keeps its
 * sign wherever it stands: stored by an assignment whose value is used, as
 * an arm of "?:" beside a wider arm, as an argument and as a return value. */
#use "Exec.lib"
#useix

unsigned long g0, g1, g2, *pg;
long gl;
struct sl { int k; unsigned long mg; } gs;

unsigned long minus_one(void) { return -1; }
unsigned long pass(unsigned long v) { return v; }

void assignments(void)
{
	unsigned long l1, l2;
	g2 = (g1 = -1);
	ASSERT(g1 == 0xFFFFFFFFUL && g2 == 0xFFFFFFFFUL);
	g2 = (g1 = -30000) + 1;
	ASSERT(g1 == 0xFFFF8AD0UL && g2 == 0xFFFF8AD1UL);
	l2 = (l1 = -2);
	ASSERT(l1 == 0xFFFFFFFEUL && l2 == 0xFFFFFFFEUL);
	pg = &g0;
	ASSERT((*pg = -3) == 0xFFFFFFFDUL && g0 == 0xFFFFFFFDUL);
	ASSERT((gs.mg = -4) == 0xFFFFFFFCUL && gs.mg == 0xFFFFFFFCUL);
	ASSERT((gl = -5) == -5L);
}

void conditionals(unsigned char c)
{
	unsigned long l;
	g0 = 5;
	g1 = (c ? (-1) : g0);
	ASSERT(g1 == 0xFFFFFFFFUL);
	g1 = (!c ? g0 : -2);
	ASSERT(g1 == 0xFFFFFFFEUL);
	l = c ? -3 : 70000UL;
	ASSERT(l == 0xFFFFFFFDUL);
	l = !c ? 70000UL : -4;
	ASSERT(l == 0xFFFFFFFCUL);
	gl = c ? -5 : 70000L;
	ASSERT(gl == -5L);
	l = c ? 7 : g0;
	ASSERT(l == 7UL);
	ASSERT((c ? -1 : g0) + 2 == 1UL);
}

main()
{
	assignments();
	conditionals(1);
	ASSERT(minus_one() == 0xFFFFFFFFUL);
	ASSERT(pass(-1) == 0xFFFFFFFFUL);
}
