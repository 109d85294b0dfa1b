/* "*", "/" and "%" of two chars are computed as an int, also when one of
 * them is the char constant 0 or 1 and no code runs (x * '\x00', x * '\x01',
 * '\x00' / x, x / '\x01', x % '\x01'): the result complements, adds and
 * compares as an int. Such a result, read through an address and added into
 * a char beyond IX's reach, compiles and stores its low byte. */
#use "Exec.lib"
#useix

#define CASE(n, e, w) got[n] = (e); ASSERT(got[n] == (w))

struct rs { int k; char mc; } gs, *psg;
int got[40];
unsigned char gc1, gc2, gac[4], *pgc;

void globals(void)
{
	gc1 = 200; gc2 = 100;
	CASE(0, ~(gc1 * '\x00'), -1);
	CASE(1, (gc1 * '\x01') + gc2, 300);
	CASE(2, ('\x01' * gc1) + gc2, 300);
	CASE(3, ~('\x00' / gc1), -1);
	CASE(4, (gc1 / '\x01') + gc2, 300);
	CASE(5, ~(gc1 % '\x01'), -1);
	CASE(6, ~('\x00' % gc1), -1);
	CASE(7, (gc1 * '\x01') - 201 < 0, 1);
	CASE(8, -(gc1 * '\x00') - 1, -1);
}

void far_chars(void)
{
	char pad[200];
	char fc0, lac[4];
	pad[0] = 0;
	psg = &gs; pgc = &gac[3];
	gs.mc = 3; gac[3] = 4; fc0 = 9; lac[1] = 5;
	fc0 += ~(psg->mc * '\x00');
	ASSERT(fc0 == 8);
	lac[1] += ~(*pgc * '\x00');
	ASSERT(lac[1] == 4);
	CASE(10, (lac[2] = 7, lac[2] += ~(*pgc % '\x01')), 6);
	CASE(11, (fc0 -= ~('\x00' / psg->mc)), 9);
	CASE(12, (gc2 = 1, gc2 += ~(psg->mc * '\x01')), 253);
	/* the constant cast back to a char: a char constant is added */
	fc0 = 9;
	CASE(13, (fc0 += (char)~(psg->mc * 0)), 8);
	lac[3] = 2;
	lac[3] += ~(char)(*pgc % 1);
	ASSERT(lac[3] == 1);
}

main()
{
	globals();
	far_chars();
}
