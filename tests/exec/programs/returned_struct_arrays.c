/* A member of a structure returned by a call: a scalar member is taken off
 * the returned structure, and an element of an array member (of any width,
 * at a constant or computed index, of one or two dimensions, or an element's
 * member) is read from the returned structure before its room is dropped.
 * Either way the stack ends where it began. One slot a case, each case on a
 * line of its own, so that a failed check names its case. */
#use "Exec.lib"
#useix

#define CASE(n, e, w) got[n] = (e); ASSERT(got[n] == (w))

struct point { int x; int y; };
struct box {
	int n;
	int v[5];
	long s;
	char c[3];
	long w[2];
	int m[2][3];
	struct point p[2];
};

long got[32];
int gk;

struct box fill(int n)
{
	struct box b;
	int i;
	int j;
	b.n = n;
	for (i = 0; i < 5; i++)
		b.v[i] = n * 10 + i;
	b.s = n * 1000L;
	for (i = 0; i < 3; i++)
		b.c[i] = 'a' + n + i;
	b.w[0] = n * 100000L;
	b.w[1] = -b.w[0];
	for (i = 0; i < 2; i++)
		for (j = 0; j < 3; j++)
			b.m[i][j] = n * 100 + i * 10 + j;
	b.p[0].x = n;
	b.p[0].y = n + 1;
	b.p[1].x = n + 2;
	b.p[1].y = n + 3;
	return b;
}

int twice(int v)
{
	return v * 2;
}

void members(void)
{
	int k;
	int i;
	long l;
	k = 3;
	i = 1;
	CASE(0, fill(2).v[4], 24L);
	CASE(1, fill(2).v[0], 20L);
	CASE(2, fill(2).v[k], 23L);
	CASE(3, fill(2).n, 2L);
	CASE(4, fill(2).s, 2000L);
	CASE(5, fill(2).v[k + 1], 24L);
	CASE(6, fill(2).v[gk], 21L);
	CASE(7, fill(3).c[2], 'f');
	CASE(8, fill(3).c[i], 'e');
	CASE(9, fill(3).w[1], -300000L);
	CASE(10, fill(3).w[i] + 1L, -299999L);
	CASE(11, fill(4).m[1][2], 412L);
	CASE(12, fill(4).m[i][k - 1], 412L);
	CASE(13, fill(5).p[1].y, 8L);
	CASE(14, fill(5).p[i].x, 7L);
	/* the element as an operand beside other values */
	CASE(15, fill(2).v[4] + fill(3).v[1], 55L);
	CASE(16, k + fill(2).v[k], 26L);
	CASE(17, fill(2).v[k] * 2 - k, 43L);
	CASE(18, twice(fill(2).v[2]), 44L);
	CASE(19, fill(fill(1).v[2]).v[1], 121L);
	l = 7L;
	CASE(20, l + fill(2).w[0], 200007L);
	CASE(21, fill(2).v[fill(0).v[3]], 23L);
}

main()
{
	gk = 1;
	members();
}
