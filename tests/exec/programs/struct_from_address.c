/* Structures returned and passed by value whose bytes are reached through an
 * address computed at run time: *p, p[i], p->member, arr[i] and the result of
 * a call returning a pointer. */
#use "Exec.lib"
#useix

struct pair { int a; int b; };
struct holder { char tag; struct pair in; };
/* Wider than two pushes: the stack is reserved through HL. */
struct trio { int x; long y; int z; };

struct pair g, h;
struct pair arr[3];
struct holder box;
struct trio t3;

struct pair from_ptr(struct pair *p) { return *p; }
struct pair from_index(struct pair *p, int i) { return p[i]; }
struct pair from_member(struct holder *bp) { return bp->in; }
struct pair from_array(int i) { return arr[i]; }
struct pair *gp(void) { return &g; }
struct pair from_call(void) { return *gp(); }

struct trio trio_from(struct trio *tp) { return *tp; }
long sum_trio(struct trio t) { return t.x + t.y + t.z; }

int sum_pair(struct pair q) { return q.a * 10 + q.b; }
int two(int x, struct pair q, int y) { return x * 1000 + q.a * 100 + q.b * 10 + y; }

/* A local of its own: the copy into the result area then reaches its source
 * past locals. */
struct pair with_local(struct pair *p)
{
	int k;
	k = 1;
	return p[k];
}

/* Copies into locals from the same sources. */
int local_copies(struct pair *p, struct holder *bp, int i)
{
	struct pair loc, other;
	loc = *p;
	ASSERT(loc.a == 104 && loc.b == 7);
	other = arr[i];
	ASSERT(other.a == 5 && other.b == 6);
	loc = bp->in;
	ASSERT(loc.a == 8 && loc.b == 9);
	loc = *gp();
	return loc.a + other.b;
}

main()
{
	struct pair *p;
	struct holder *bp;
	struct trio *tp;
	int i;

	g.a = 104; g.b = 7;
	arr[0].a = 1; arr[0].b = 2;
	arr[1].a = 3; arr[1].b = 4;
	arr[2].a = 5; arr[2].b = 6;
	box.tag = 'x'; box.in.a = 8; box.in.b = 9;
	p = &g;
	bp = &box;
	i = 2;

	h = from_ptr(&g);
	ASSERT(h.a == 104 && h.b == 7);
	h = from_index(arr, 1);
	ASSERT(h.a == 3 && h.b == 4);
	h = from_member(&box);
	ASSERT(h.a == 8 && h.b == 9);
	h = from_array(2);
	ASSERT(h.a == 5 && h.b == 6);
	h = from_call();
	ASSERT(h.a == 104 && h.b == 7);
	h = with_local(arr);
	ASSERT(h.a == 3 && h.b == 4);
	ASSERT(from_ptr(&arr[2]).b == 6);

	ASSERT(sum_pair(*p) == 1047);
	ASSERT(sum_pair(p[0]) == 1047);
	ASSERT(sum_pair(arr[i]) == 56);
	ASSERT(sum_pair(bp->in) == 89);
	ASSERT(sum_pair(*gp()) == 1047);
	ASSERT(sum_pair(from_ptr(&arr[0])) == 12);
	ASSERT(two(7, *p, 8) == 7000 + 10400 + 70 + 8);
	ASSERT(two(1, arr[i], 2) == 1000 + 500 + 60 + 2);
	ASSERT(local_copies(p, bp, i) == 110);

	t3.x = 1; t3.y = 100000L; t3.z = 2;
	tp = &t3;
	ASSERT(sum_trio(*tp) == 100003L);
	ASSERT(sum_trio(tp[0]) == 100003L);
	ASSERT(sum_trio(trio_from(&t3)) == 100003L);
	ASSERT(g.a == 104 && g.b == 7 && arr[2].a == 5 && box.in.b == 9);
}
