/* A char value left in A (an increment, an assignment) as the right operand
 * under a cast or a shift, while the left operand is then loaded through
 * HL (a pointer, an indexed element, a member through a pointer): the
 * char survives the load. Globals and locals. */
#use "Exec.lib"
#useix

#define CASE(n, e, w) got[n] = (e); ASSERT(got[n] == (w))

struct S { unsigned char mc; int mi; };
int got[40];
struct S ks;
struct S *sp;
unsigned hu;
unsigned *qu;
unsigned bu[4];
unsigned char luc1, guc0, g;
unsigned char auc[4];

void globals(void)
{
	int ix, jx, r;
	sp = &ks; ks.mc = 1; guc0 = 3;
	sp->mc += (char)(int)(guc0++);
	CASE(0, ks.mc, 4); ASSERT(guc0 == 4);
	qu = &hu; hu = 0x0F0F; luc1 = 0x30;
	CASE(1, *qu ^ (unsigned)(++luc1), 0x0F3E);
	bu[1] = 16; jx = 1;
	CASE(2, (bu[jx] += (unsigned)(ks.mc = (unsigned char)254)), 270); ASSERT(bu[1] == 270);
	auc[1] = 1; ix = 1; g = 0x81;
	CASE(3, auc[ix] + (char)((--g) >> 7), 2);
	sp->mi = 100; g = 7;
	CASE(4, sp->mi - (int)(g++), 93);
	bu[2] = 50; jx = 2; luc1 = 4;
	CASE(5, bu[jx] * (unsigned)(luc1 <<= 1), 400);
	auc[2] = 9; ix = 2; g = 3;
	CASE(6, auc[ix] - (char)(g += 2), 4);
	qu = &hu; hu = 1000; g = 250;
	CASE(7, *qu + (long)(++g), 1251);
}

void locals(void)
{
	struct S ls;
	struct S *lp;
	unsigned char c, d;
	unsigned *up;
	unsigned ub[3];
	unsigned char cb[3];
	int k;
	lp = &ls; ls.mc = 1; c = 3;
	lp->mc += (char)(int)(c++);
	CASE(10, ls.mc, 4); ASSERT(c == 4);
	up = &hu; hu = 0x0F0F; d = 0x30;
	CASE(11, *up ^ (unsigned)(++d), 0x0F3E);
	ub[1] = 16; k = 1;
	CASE(12, (ub[k] += (unsigned)(ls.mc = (unsigned char)254)), 270);
	cb[1] = 1; k = 1; c = 0x81;
	CASE(13, cb[k] + (char)((--c) >> 7), 2);
}

main()
{
	globals();
	locals();
}
