/* return 0; in functions returning pointers: the null pointer, whatever
 * the pointed-to type. */
#use "Exec.lib"
#useix

/* Functions of several pointer types return either the address of a global or a zero constant, and
   main checks the outcomes by comparison with 0, by "!" or by following the pointer. */
struct rec { int k; struct rec *next; };
struct rec recs[2];
long lval;
unsigned long ulval;
int ival;
char cval;

struct rec *find(int k)
{
	if (recs[0].k == k) return &recs[0];
	if (recs[1].k == k) return recs + 1;
	return 0;
}

struct rec *none_cast() { return (struct rec *)0; }
long *lp(int want) { if (want) return &lval; return 0; }
unsigned long *ulp(int want) { if (want) return &ulval; return 0; }
int *ip(int want) { if (want) return &ival; return 0; }
char *cp(int want) { if (want) return &cval; return 0; }
/* The zero is a long constant here, unlike the int 0 returned by the functions above, and must
   still become a null pointer. */
long *lnull() { return 0L; }

main()
{
	recs[0].k = 4; recs[1].k = 9;
	ASSERT(find(4) == &recs[0]);
	ASSERT(find(9)->k == 9);
	ASSERT(find(5) == 0);
	ASSERT(!find(6));
	ASSERT(none_cast() == 0);
	ASSERT(lp(1) == &lval && lp(0) == 0);
	ASSERT(ulp(1) == &ulval && ulp(0) == 0);
	ASSERT(ip(1) == &ival && ip(0) == 0);
	ASSERT(cp(1) == &cval && cp(0) == 0);
	ASSERT(lnull() == 0);
	RECORD(1);
}
