/* The truth of a 16-bit == or != (which the Tarvex compiles inline, its
 * result in the flags) after code that follows it: a "!", a conversion to
 * long or a negation, or a constant left operand of || or && that decides
 * the result, so that the comparison's code is dropped. The value as it is
 * then is tested, as an if condition, a ?: condition, the left operand of
 * && and || and as a value. One slot a case, each on a line of its own. */
#use "Exec.lib"
#useix

#define CASE(n, e, w) got[n] = (e); ASSERT(got[n] == (w))
#define IF(n, e, w) if (e) got[n] = 1; else got[n] = 2; ASSERT(got[n] == (w))

int got[48];
unsigned gu0, gu1;
int gi0;
unsigned char gc0;

/* The compared value differs from the constant: == is 0, != is 1. */
void unequal(void)
{
	gu0 = 0; gi0 = 7; gc0 = 0;
	IF(0, (long)!(1U == gu0), 1);
	IF(1, (unsigned long)!(1U == gu0), 1);
	IF(2, (long)(1U != gu0), 1);
	IF(3, (long)!!(1U != gu0), 1);
	IF(4, (long)!(42U == gi0), 1);
	IF(5, (long)-(gu0 != 1U), 1);
	IF(6, !(long)(gi0 != 7), 1);
	IF(7, (long)(gu0 == 1U), 2);
	IF(8, '\x55' || (-1) == gc0, 1);
	IF(9, 3 || gu0 == 1U, 1);
	IF(10, 1L || gu0 != 0, 1);
	IF(11, 0 && gu0 != 1U, 2);
	IF(12, 1 && gu0 != 1U, 1);
	CASE(13, (long)!(1U == gu0) ? 1 : 2, 1);
	CASE(14, (long)(1U != gu0) ? 1 : 2, 1);
	CASE(15, ('\x55' || gu0 == 1U) ? 1 : 2, 1);
	CASE(16, (long)!(1U == gu0) && gi0, 1);
	CASE(17, (long)(1U != gu0) || gc0, 1);
	CASE(18, (long)(1U == gu0) || gc0, 0);
	CASE(19, ('\x55' || gu0 == 1U) && gi0, 1);
	CASE(20, (0 && gu0 != 1U) || gc0, 0);
	CASE(21, (long)!(1U == gu0), 1);
	CASE(22, (long)-(gu0 != 1U), -1);
	CASE(23, '\x55' || (-1) == gc0, 1);
	CASE(24, !((long)!(1U == gu0) && gi0), 0);
}

/* The compared value equals the constant: == is 1, != is 0. */
void equal(void)
{
	gu0 = 1; gi0 = 42; gc0 = 0xFF;
	IF(25, (long)(1U == gu0), 1);
	IF(26, (unsigned long)(gu0 == 1U), 1);
	IF(27, (long)!(1U != gu0), 1);
	IF(28, (long)!(42U == gi0), 2);
	IF(29, (long)-(gu0 == 1U), 1);
	IF(30, (long)(gu0 != 1U), 2);
	IF(31, 0 || gu0 == 1U, 1);
	IF(32, 0 || gu0 != 1U, 2);
	IF(33, '\x55' || gc0 != 0xFF, 1);
	CASE(34, (long)(1U == gu0) ? 1 : 2, 1);
	CASE(35, (long)!(1U != gu0) ? 1 : 2, 1);
	CASE(36, (long)(1U == gu0) && gi0, 1);
	CASE(37, (long)(1U != gu0) || gi0 - 42, 0);
	CASE(38, (long)!(gu0 != 1U) || gi0 - 42, 1);
	CASE(39, (long)(1U == gu0), 1);
}

/* A local compared, beside the frame. */
void locals(void)
{
	unsigned u;
	long l;
	u = 2;
	IF(40, (long)!(2U == u), 2);
	IF(41, (long)(2U == u), 1);
	IF(42, (long)!(u != 2U), 1);
	l = (long)!(3U == u);
	CASE(43, l ? 1 : 2, 1);
	CASE(44, ((long)(u == 2U) ? 5 : 6), 5);
}

main()
{
	unequal();
	equal();
	locals();
}
