/* Conditions that hold a character constant written with a hex escape
 * ('\x62'): the text around such a constant must not be mistaken for a
 * comparison at the top of the condition. Each right operand of || and &&
 * is a negated comparison, whose comparison is not the last code before the
 * test, and the jumps must test the value the whole condition gives. */
#use "Exec.lib"
#useix

struct rs { int k; long ml; };
unsigned char gc0;
int gi0, gi1, gi2;
unsigned gu0;
unsigned long gg0;
struct rs gs;

main()
{
	int r, n;
	long fl1;
	gc0 = 254; gi0 = 5; gi1 = 2; gi2 = -1; gu0 = 0; gg0 = 23; gs.ml = 65535L;

	r = 2;
	if (gi2 == ('\x62' | gc0) || -(gi0 + '\x00' > gi1)) r = 1;
	ASSERT(r == 1);
	r = 2;
	if (gi2 != ('\x62' | gc0) && -(gi0 + '\x00' > gi1)) r = 1;
	ASSERT(r == 1);
	r = 1;
	if (gi2 == ('\x62' | gc0) || -(gi1 + '\x00' > gi0)) r = 2;
	ASSERT(r == 1);

	fl1 = 2;
	r = 2;
	if (gg0 == ('\x62' | 4294967274UL) || -(('\x00' ? 27765 : gc0) > (gu0 ? gi0 : ++fl1 && gs.ml))) r = 1;
	ASSERT(r == 1);
	ASSERT(fl1 == 3);

	n = 0;
	while (gi2 == ('\x62' | gc0) || -(gi0 + '\x00' > gi1)) {
		if (++n == 3) gi0 = 0;
	}
	ASSERT(n == 3);
}
