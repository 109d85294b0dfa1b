/* 16-bit arithmetic, shifts, comparisons and logic, signed and unsigned. */
#use "Exec.lib"
#useix

/* Loads globals with known operands, applies one operator at a time and checks the outcome against
   a worked value. The steps depend on their order, since many checks use what earlier ones left in
   a, b and r. */
int a, b, r;
unsigned ua, ub, ur;

main()
{
	a = 1000; b = 24;
	r = a + b;
	ASSERT(r == 1024);
	r = a - b;
	ASSERT(r == 976);
	r = b - a;
	ASSERT(r == -976);
	r = a * b;
	ASSERT(r == 24000);
	r = a * -5;
	ASSERT(r == -5000);
	r = a * 7;
	ASSERT(r == 7000);
	r = a / b;
	ASSERT(r == 41);
	r = a % b;
	ASSERT(r == 16);
	a = -1000;
	/* Division truncates toward zero and the remainder takes the dividend's sign: -41 * 24 = -984,
	   which leaves -16. */
	r = a / b;
	ASSERT(r == -41);
	r = a % b;
	ASSERT(r == -16);
	b = -24;
	r = a / b;
	ASSERT(r == 41);
	r = a % b;
	ASSERT(r == -16);
	a = 1000;
	r = a / b;
	ASSERT(r == -41);
	r = a % b;
	ASSERT(r == 16);
	a = 7; b = 100;
	ASSERT(a / b == 0);
	ASSERT(a % b == 7);
	ua = 60000; ub = 7;
	ur = ua / ub;
	ASSERT(ur == 8571);
	ur = ua % ub;
	ASSERT(ur == 3);
	ASSERT(ua > ub);
	ASSERT(ub < ua);
	ASSERT(ua >= 60000);
	ASSERT(!(ua <= 59999));

	/* shifts */
	a = 1; b = 15;
	r = a << b;
	ASSERT(r == (int)0x8000);
	/* r holds -32768 here, so the shift copies the sign bit down to give -1; the unsigned shift
	   below brings in zeros and gives 1. */
	r = r >> 15;
	ASSERT(r == -1);
	ua = 0x8000;
	ur = ua >> b;
	ASSERT(ur == 1);
	b = 0;
	ASSERT((a << b) == 1);
	a = -17;
	ASSERT((a >> 1) == -9);
	ASSERT((a << 2) == -68);

	/* comparisons, signed */
	a = -5; b = 3;
	ASSERT(a < b);
	ASSERT(a <= b);
	ASSERT(b > a);
	ASSERT(b >= a);
	ASSERT(a != b);
	ASSERT(!(a == b));
	ASSERT(a < 0);
	ASSERT(a < -4);
	ASSERT(!(a < -5));
	ASSERT(a <= -5);
	ASSERT(-6 < a);
	/* The difference 3 - (-32768) overflows 16 bits, so a comparison going by the sign of the
	   subtraction alone would fail here. */
	ASSERT(b > -32768);
	ASSERT(b < 32767);
	a = -32768;
	ASSERT(a < 32767);
	ASSERT(a < b);
	ASSERT(!(a > b));

	/* logic and truth values */
	a = 0x0F0F; b = 0x00FF;
	ASSERT((a & b) == 0x000F);
	ASSERT((a | b) == 0x0FFF);
	ASSERT((a ^ b) == 0x0FF0);
	ASSERT(~a == (int)0xF0F0);
	ASSERT(-a == -3855);
	r = (a == 0x0F0F);
	ASSERT(r == 1);
	r = (a != 0x0F0F);
	ASSERT(r == 0);
	r = !a;
	ASSERT(r == 0);
	r = !r;
	ASSERT(r == 1);
	r = a && b;
	ASSERT(r == 1);
	b = 0;
	r = a && b;
	ASSERT(r == 0);
	r = a || b;
	ASSERT(r == 1);
	r = b || b;
	ASSERT(r == 0);
	a = 5;
	a += 3;
	ASSERT(a == 8);
	a -= 10;
	ASSERT(a == -2);
	a *= 3;
	ASSERT(a == -6);
	a++;
	ASSERT(a == -5);
	r = a--;
	ASSERT(r == -5 && a == -6);
	r = ++a;
	ASSERT(r == -5);
}
