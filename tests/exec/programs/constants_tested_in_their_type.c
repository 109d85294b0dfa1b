/* Constants fold in 32 bits, so a char sum or an unsigned sum can hold bits
 * beyond its type ('\xFF' + '\x01' folds to 0x100, 65535U + 1U to 0x10000).
 * Wherever such a constant is tested for truth, or looked at for the 0 or 1
 * of an identity, it is the value of its type, as when it is loaded: the
 * operands of && and ||, !, the conditions of if, while, for and ?:, and
 * x * 0, 0 / x, x % 1, x * 1, x / 1, x + 0 and x - 0. */
#use "Exec.lib"
#useix

#define CASE(n, e, w) got[n] = (e); ASSERT(got[n] == (w))

/* Zero in their types, nonzero in 32 bits. */
#define C0 ('\xFF' + '\x01')
#define C0D ('\x00' - '\xFF' - '\x01')
#define U0 (65535U + 1U)
#define U0D (0U - 65535U - 1U)
/* One in their types, more in 32 bits. */
#define C1 ('\x80' + '\x81')
#define U1 (65535U + 2U)

long got[64];
unsigned char gc;
int gi;
unsigned gu;
long gl;

void logical_operators(void)
{
	gi = 5;
	CASE(0, C0 && gi, 0);
	CASE(1, gi && C0, 0);
	CASE(2, C0D && gi, 0);
	CASE(3, U0 && gi, 0);
	CASE(4, gi && U0D, 0);
	CASE(5, C0 || U0, 0);
	CASE(6, C0D && 1, 0);
	gi = 0;
	CASE(7, C0 || gi, 0);
	CASE(8, gi || U0, 0);
	CASE(9, U0D || gi, 0);
	CASE(10, C1 && U1, 1);
	CASE(11, gi || C1, 1);
}

void not_and_conditionals(void)
{
	CASE(20, !C0, 1);
	CASE(21, !C0D, 1);
	CASE(22, !U0, 1);
	CASE(23, !!U0D, 0);
	CASE(24, !C1, 0);
	CASE(25, C0 ? 1 : 2, 2);
	CASE(26, U0 ? 1 : 2, 2);
	/* One constant, one truth wherever it is tested. */
	CASE(27, (C0 && 1) == (C0 ? 1 : 0), 1);
	CASE(28, (U0 || 0) == (U0 ? 1 : 0), 1);
}

void statement_conditions(void)
{
	int n;
	n = 1;
	if (C0) n = 2;
	ASSERT(n == 1);
	if (U0D) n = 3; else n = 4;
	ASSERT(n == 4);
	n = 0;
	while (U0) { n++; if (n > 3) break; }
	ASSERT(n == 0);
	n = 0;
	for (; C0D; ) { n++; if (n > 3) break; }
	ASSERT(n == 0);
	n = 0;
	do { n++; } while (C0 && n < 3);
	ASSERT(n == 1);
}

void identities(void)
{
	gu = 1234;
	CASE(30, gu * U0, 0);
	CASE(31, U0 * gu, 0);
	CASE(32, U0 / gu, 0);
	CASE(33, U0 % gu, 0);
	CASE(34, gu % U1, 0);
	CASE(35, gu * U1, 1234);
	CASE(36, gu / U1, 1234);
	CASE(37, gu + U0, 1234);
	CASE(38, gu - U0D, 1234);
	/* The 0 an identity gives is the 0 of its type in what follows. */
	CASE(39, gu * U0 > 3, 0);
	CASE(55, U0 / gu == 0, 1);
	CASE(56, U0D % gu + 1 == 1, 1);
	gc = 200;
	CASE(40, gc * C0, 0);
	CASE(41, C0D * gc, 0);
	CASE(42, C0 / gc, 0);
	CASE(43, gc % C1, 0);
	/* Two chars multiplied or divided make an int. */
	CASE(44, gc * C1 + gc, 400);
	CASE(45, gc / C1 * 2, 400);
	CASE(46, gc + C0, 200);
	CASE(47, (unsigned char)(gc - C0D), 200);
	gl = 100000L;
	CASE(50, gl * U0, 0L);
	CASE(51, gl / U1, 100000L);
	CASE(52, gl % U1, 0L);
	CASE(53, gl - C0, 100000L);
}

main()
{
	logical_operators();
	not_and_conditionals();
	statement_conditions();
	identities();
}
