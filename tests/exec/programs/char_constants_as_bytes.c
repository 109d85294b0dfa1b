/* A char constant is unsigned: "-" and "~" of one stay a char, and it enters
 * int and unsigned arithmetic as its low byte, whichever sequence computes
 * it: a sum of a small constant, a product by a constant multiplier, a
 * Tarvex division by a power of two, a 16-bit relation against a constant. */
#use "Exec.lib"
#useix

#define CASE(n, e, w) got[n] = (e); ASSERT(got[n] == (w))

unsigned got[40];
unsigned gu;
int gi;

void sums_and_products(void)
{
	gu = 256;
	CASE(0, ~'\x01' + gu, 0x1FE);
	CASE(1, -'\x01' + gu, 0x1FF);
	CASE(2, -'\x05' + gu, 0x1FB);
	CASE(3, gu + -'\x03', 0x1FD);
	CASE(4, gu - ~'\x01', 2);
	CASE(5, gu - -'\x02', 2);
	gu = 0xFFFF;
	CASE(6, ~'\x03' * gu, 0xFF04);
	CASE(7, gu * -'\x02', 0xFF02);
	CASE(8, gu * -'\x01', 0xFF01);
	gi = 1020;
	CASE(9, gi / ~'\x01', 4);
	CASE(10, gi / -'\x80', 7);
	CASE(11, gi / -'\x04', 4);
	gu = 1024;
	CASE(12, gu / -'\x80', 8);
}

void relations(void)
{
	int i;
	i = -28;
	CASE(20, ~'\x1B' <= i, 0);
	CASE(21, i < ~'\x1B', 1);
	i = 5;
	CASE(22, i <= (unsigned char)(-1000), 1);
	CASE(23, i <= -'\x80', 1);
	CASE(24, -'\x80' > i, 1);
	CASE(25, i >= -'\x01', 0);
	i = 255;
	CASE(26, i == -'\x01', 1);
	CASE(27, i != ~'\x00', 0);
}

main()
{
	sums_and_products();
	relations();
}
