/* The truth of a char, whole right operand of a binary or compound
 * operator (a constant folded away on the other side of && or ||), tested
 * while the left operand waits behind its address (p->m, *p, an element
 * with a run-time index, a local far from the stack pointer): the left value,
 * fetched through A before the test, leaves the char in A to it. Each case
 * checks the value and, for a compound one, what is stored. */
#use "Exec.lib"
#useix

struct S { int k; char mc; int mi; unsigned mu; };
struct S gs;
struct S *psg;
unsigned char gc0, gc1, idg;
unsigned gau[4];
unsigned *pgu;

void through_member(void)
{
	struct S ls;
	struct S *psl;
	int r;
	psl = &ls;
	gc0 = 1; gc1 = 0;
	ls.mi = -256;
	r = (psl->mi /= 3177 && gc0);
	ASSERT(r == -256 && ls.mi == -256);
	r = (psl->mi %= 0 || gc0);
	ASSERT(r == 0 && ls.mi == 0);
	ls.mi = -256;
	r = (psl->mi *= (1 && gc0) + 2);
	ASSERT(r == -768 && ls.mi == -768);
	r = (psl->mi >>= 3177 && gc0);
	ASSERT(r == -384 && ls.mi == -384);
	r = (psl->mi -= gc0 || 0);
	ASSERT(r == -385 && ls.mi == -385);
	r = psl->mi / (1 && gc0);
	ASSERT(r == -385);
	r = psl->mi - (0 || gc1);
	ASSERT(r == -385);
	psg = &gs; gs.mu = 0xFF00;
	r = (psg->mu /= 3177 && gc0);
	ASSERT(r == (int)0xFF00 && gs.mu == 0xFF00);
	r = (psg->mu |= 1 && gc0);
	ASSERT(r == (int)0xFF01 && gs.mu == 0xFF01);
}

void through_pointer_and_index(void)
{
	int la[3], k, r;
	unsigned u;
	la[2] = -256; k = 2; idg = 1;
	gau[1] = 0xFF00; pgu = &gau[1];
	gc0 = 1;
	u = (*pgu %= 0 || gc0);
	ASSERT(u == 0 && gau[1] == 0);
	gau[1] = 0xFF00;
	u = (gau[idg] >>= 1 && gc0);
	ASSERT(u == 0x7F80 && gau[1] == 0x7F80);
	u = (*pgu ^= 3177 && gc0);
	ASSERT(u == 0x7F81 && gau[1] == 0x7F81);
	r = (la[k] /= 3177 && gc0);
	ASSERT(r == -256 && la[2] == -256);
	r = (la[k] += (0 || gc0) + 1);
	ASSERT(r == -254 && la[2] == -254);
	r = la[k] * (1 && gc0);
	ASSERT(r == -254);
}

/* n lies more than 255 bytes above the stack pointer and out of IX's
 * reach: its address is made in HL. */
void frame_local(void)
{
	char high[200];
	int n, r;
	char low[300];
	high[0] = low[0] = 0;
	n = -256; gc0 = 1;
	r = (n /= 3177 && gc0);
	ASSERT(r == -256 && n == -256);
	r = (n |= 1 && gc0);
	ASSERT(r == -255 && n == -255);
	r = (n -= (0 || gc0) + 1);
	ASSERT(r == -257 && n == -257);
}

main()
{
	through_member();
	through_pointer_and_index();
	frame_local();
}
