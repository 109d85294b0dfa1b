/* 32-bit arithmetic, shifts, comparisons, logic and conversions. */
#use "Exec.lib"
#useix

/* Runs 32-bit operators on global operands whose values mostly need more than 16 bits, so a result
   that lost its high word would fail its check. It ends with conversions between int, unsigned and
   long. */
long la, lb, lr;
unsigned long ua, ub, ur;
int i;

main()
{
	la = 100000L; lb = 2345L;
	lr = la + lb;
	ASSERT(lr == 102345L);
	lr = lb - la;
	ASSERT(lr == -97655L);
	lr = la * lb;
	ASSERT(lr == 234500000L);
	lr = la / lb;
	ASSERT(lr == 42L);
	lr = la % lb;
	ASSERT(lr == 1510L);
	la = -100000L;
	ASSERT(la / lb == -42L);
	ASSERT(la % lb == -1510L);
	ASSERT(la / -lb == 42L);
	ASSERT(la % -lb == -1510L);
	ASSERT(lb / la == 0L);
	ua = 4000000000UL; ub = 3UL;
	ur = ua / ub;
	ASSERT(ur == 1333333333UL);
	ASSERT(ua % ub == 1UL);
	ASSERT(ua > ub);
	ASSERT(ub < ua);

	/* shifts */
	la = 1L;
	ASSERT((la << 31) == (long)0x80000000UL);
	ASSERT(((la << 31) >> 31) == -1L);
	ur = 0x80000000UL;
	ASSERT((ur >> 31) == 1UL);
	ASSERT((la << 0) == 1L);
	i = 20;
	ASSERT((la << i) == 0x100000L);

	/* comparisons */
	la = -70000L; lb = 70000L;
	ASSERT(la < lb);
	ASSERT(la <= lb);
	ASSERT(lb > la);
	ASSERT(lb >= la);
	ASSERT(la != lb);
	ASSERT(!(la == lb));
	ASSERT(la == -70000L);
	ASSERT(lb >= 70000L);
	ASSERT(!(lb > 70000L));

	/* logic */
	la = 0x0F0F0F0FL; lb = 0x00FF00FFL;
	ASSERT((la & lb) == 0x000F000FL);
	ASSERT((la | lb) == 0x0FFF0FFFL);
	ASSERT((la ^ lb) == 0x0FF00FF0L);
	ASSERT(~la == (long)0xF0F0F0F0UL);
	ASSERT(-la == -252645135L);
	ASSERT(!(la == 0));
	lr = 0;
	ASSERT(!lr);
	if (la) i = 1; else i = 2;
	ASSERT(i == 1);

	/* conversions */
	i = -5;
	la = i;
	ASSERT(la == -5L);
	la = 123456L;
	i = (int)la;
	/* Only the low 16 bits survive: 123456 - 65536 = 57920, which as a signed int is 57920 - 65536
	   = -7616. The last check reuses this i. */
	ASSERT(i == -7616);
	/* Widening an unsigned fills with zeros; sign extension would turn 50000 into -15536. */
	ur = (unsigned)50000;
	ASSERT(ur == 50000UL);
	la = i + 100000L;
	ASSERT(la == 92384L);
}
