/* Structures: members, copies, passed and returned by value, pointers to
 * them, arrays of them, nested ones. */
#use "Exec.lib"
#useix

struct point { int x; int y; };
struct box { struct point low; struct point high; char tag; long area; };

struct point origin, a, b;
struct box bx, copy;
struct point pts[3];

struct point make(int x, int y)
{
	struct point p;
	p.x = x;
	p.y = y;
	return p;
}

int manhattan(struct point p)
{
	return p.x + p.y;
}

void grow(struct box *q)
{
	q->high.x += 10;
	q->tag = 'g';
}

main()
{
	/* The walk below goes through an address: pp starts at pts[1], whose x is 3. */
	struct point *pp;
	a.x = 3; a.y = -4;
	ASSERT(a.x == 3 && a.y == -4);
	b = a;
	ASSERT(b.x == 3 && b.y == -4);
	/* Changing b after the copy shows that a kept bytes of its own. */
	b.x = 7;
	ASSERT(a.x == 3);
	b = make(11, 22);
	ASSERT(b.x == 11);
	ASSERT(b.y == 22);
	ASSERT(manhattan(b) == 33);
	bx.low = a;
	bx.high = b;
	bx.tag = 'x';
	bx.area = 100000L;
	copy = bx;
	ASSERT(copy.high.y == 22 && copy.low.y == -4 && copy.tag == 'x' && copy.area == 100000L);
	grow(&copy);
	ASSERT(copy.high.x == 21 && copy.tag == 'g');
	/* grow worked through the address of copy, so bx.high.x stays 11 while copy.high.x went from
	   11 to 21. */
	ASSERT(bx.high.x == 11);
	pts[0] = make(1, 2);
	pts[1] = make(3, 4);
	pts[2] = make(5, 6);
	pp = &pts[1];
	ASSERT(pp->x == 3);
	pp++;
	ASSERT(pp->y == 6);
	ASSERT(pts[2].x + pts[0].y == 7);
	/* Nothing pads the members: 4 + 4 bytes for the two points, 1 for tag and 4 for area make 13. */
	ASSERT(sizeof(struct box) == 13);
}
