/* Compound assignments to 4-byte variables whose right side is computed
 * from a constant first: the right side's value in DE must survive the
 * load of the left variable into BC:DE. */
#use "Exec.lib"
#useix

long gl;

long add_local(int e) { long m; m = 1000; m += 5 - e; return m; }
unsigned long shift_local(int e) { unsigned long m; m = 0xC00000L; m >>= 150 - e; return m; }
unsigned long shift_sum(int e) { unsigned long m; m = 0xC00000L; m >>= 150 + e; return m; }
float scale_local(int e) { float m; m = 2.0; m *= 10 - e; return m; }
void add_through(long* lp, int e) { *lp += 5 - e; }

main()
{
	int e;
	ASSERT(add_local(2) == 1003L);
	ASSERT(shift_local(127) == 1UL);
	ASSERT(shift_sum(-127) == 1UL);
	ASSERT(scale_local(6) == 8.0);
	gl = 1000;
	add_through(&gl, 2);
	ASSERT(gl == 1003L);
	e = 2;
	gl -= 5 - e;
	ASSERT(gl == 1000L);
}
