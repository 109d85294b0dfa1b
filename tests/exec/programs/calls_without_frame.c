/* Calls in functions that have neither locals nor parameters, so no IX
 * frame: the result a structure-returning call leaves on the stack is copied,
 * passed on and returned from there, and a function pointer pushed below the
 * arguments is fetched again from its slot. */
#use "Exec.lib"
#useix

struct pair { int a; int b; };

struct pair g, h, k;
int (*fp)();

struct pair mk(int a, int b)
{
	struct pair r;
	r.a = a;
	r.b = b;
	return r;
}

int sum_pair(struct pair q) { return q.a * 10 + q.b; }
int digits(int a, int b, int c) { return a + b * 10 + c * 100; }

void fill(void) { k = mk(31, 32); }
struct pair pass_on(void) { return mk(5, 6); }
int through(void) { return sum_pair(mk(1, 2)); }
void assign_twice(void) { g = h = mk(41, 42); }

main()
{
	h = mk(104, 7);
	ASSERT(h.a == 104 && h.b == 7);
	fill();
	ASSERT(k.a == 31 && k.b == 32);
	h = pass_on();
	ASSERT(h.a == 5 && h.b == 6);
	ASSERT(through() == 12);
	assign_twice();
	ASSERT(g.a == 41 && g.b == 42 && h.a == 41 && h.b == 42);
	mk(9, 9);
	ASSERT(sum_pair(mk(2, 3)) == 23);
	ASSERT(mk(8, 4).b == 4);

	fp = digits;
	ASSERT(fp(1, 2, 3) == 321);
	ASSERT((*fp)(4, 5, 6) + fp(0, 0, 1) == 754);
}
