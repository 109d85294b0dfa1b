/* Calls through pointers to functions returning long, unsigned long, int,
 * char and char *: the pointer is two bytes whatever the result is. */
#use "Exec.lib"
#useix

long twice(long v) { return v + v; }
unsigned long big() { return 16702650UL; }
int inc(int v) { return v + 1; }
char letter() { return 'q'; }
char *text() { return "abc"; }

long call(long (*f)(), long v) { return (*f)(v); }
long call2(long (*f)(), long v) { return f(v); }

long (*lf)();
unsigned long (*uf)();

main()
{
	int (*ip)();
	char (*cp)();
	char *(*sp)();
	unsigned long (*local)();

	ASSERT(call(twice, 100000L) == 200000L);
	ASSERT(call2(twice, -3L) == -6L);
	lf = twice;
	ASSERT((*lf)(40000L) == 80000L);
	ASSERT(lf(1L) + 1L == 3L);
	uf = big;
	ASSERT((*uf)() == 16702650UL);
	local = big;
	ASSERT(local() == 16702650UL);
	ip = inc;
	ASSERT((*ip)(41) == 42);
	cp = letter;
	ASSERT((*cp)() == 'q');
	sp = text;
	ASSERT((*sp)()[1] == 'b');
	RECORD(1);
}
