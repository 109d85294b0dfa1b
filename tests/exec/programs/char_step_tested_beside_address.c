/* A char stepped in A and tested for truth (the left operand of && or ||)
 * inside the right operand of a compound assignment reached through an
 * address (an element with a run-time index, *p, p->m): the left operand's
 * value, fetched through A before the branch, leaves the char to its test. */
#use "Exec.lib"
#useix

struct S { unsigned char mc; int mi; };
int gai[4], gi0, gi1;
int *pgi;
unsigned char gac[4];
unsigned char gc1, idg;
struct S gs;
struct S *psg;

void globals(void)
{
	int r;
	gc1 = 16; gi0 = 3; idg = 1; gai[1] = 0; pgi = &gai[1];
	r = (gai[idg] += (++gc1 && gi0));
	ASSERT(r == 1 && gai[1] == 1 && gc1 == 17);
	r = (*pgi += (gc1++ && gi0));
	ASSERT(r == 2 && gc1 == 18);
	gc1 = 1; gi1 = 0;
	r = (gai[idg] -= (--gc1 || gi1));
	ASSERT(r == 2 && gc1 == 0);
	gac[1] = 0x40; gc1 = 0;
	r = (gac[idg] |= ++gc1 || 5UL);
	ASSERT(r == 0x41);
	psg = &gs; gs.mi = 10; gc1 = 255;
	r = (psg->mi *= (++gc1 && gi0) + 2);
	ASSERT(r == 20 && gc1 == 0);
}

void locals(void)
{
	int la[3], r, k;
	unsigned char c;
	int *p;
	la[2] = 5; k = 2; c = 0; p = &la[2];
	r = (la[k] += (++c && gi0));
	ASSERT(r == 6 && c == 1);
	r = (*p ^= (c-- && gi0));
	ASSERT(r == 7 && c == 0);
}

main()
{
	globals();
	locals();
}
