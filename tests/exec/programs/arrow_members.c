/* Members that are pointers to structures, read through -> and (*p).:
 * the member's value (the address it holds), not its own address. */
#use "Exec.lib"
#useix

/* Stores known addresses in structure and union members, then checks that ->, (*p). and chains of
   them reach the objects pointed to. The checks in main run in sequence on shared globals, so
   later ones depend on earlier stores. */
struct a { int x; };
struct b { struct a *pa; int y; };
struct node { int v; struct node *next; };
struct holder { int n; struct a *arr[3]; };
union u { struct a *pa; int raw; };

struct a a1, a2, a3;
struct b b1;
struct node list[4];
struct holder h;
union u un;
struct a *aptrs[3];

int sum_list(struct node *p)
{
	int s;
	s = 0;
	/* Stops at a null next, so the last node must hold 0; a null p gives 0. */
	while (p) {
		s += p->v;
		p = p->next;
	}
	return s;
}

int through_param(struct b *pb)
{
	return pb->pa->x;
}

main()
{
	struct b *pb;
	struct a *q;
	struct holder *ph;
	union u *pu;
	int i, r;

	a1.x = 7; a2.x = 8; a3.x = 9;
	b1.pa = &a1; b1.y = 5;
	pb = &b1;
	r = pb->pa->x;
	ASSERT(r == 7);
	q = pb->pa;
	ASSERT(q == &a1);
	ASSERT(q->x == 7);
	ASSERT((*pb).pa == &a1);
	ASSERT((*pb).pa->x == 7);
	ASSERT((*(*pb).pa).x == 7);
	ASSERT(b1.pa->x == 7);
	ASSERT(pb->y == 5);
	pb->pa = &a2;
	ASSERT(b1.pa == &a2 && pb->pa->x == 8);
	/* Lands in a2, which b1.pa now points to; ph->arr[1]->x reads the same 70 further down. */
	pb->pa->x = 70;
	ASSERT(a2.x == 70);
	ASSERT(through_param(&b1) == 70);

	for (i = 0; i < 4; i++) list[i].v = i + 1;
	for (i = 0; i < 3; i++) list[i].next = &list[i + 1];
	list[3].next = 0;
	ASSERT(list[0].next->v == 2);
	ASSERT(list[0].next->next->v == 3);
	ASSERT(sum_list(list) == 10);
	/* Cuts off the fourth node, so the sum falls from 10 to 1 + 2 + 3 = 6. */
	list[2].next = 0;
	ASSERT(sum_list(&list[0]) == 6);

	h.arr[0] = &a1; h.arr[1] = &a2; h.arr[2] = &a3;
	ph = &h;
	ASSERT(ph->arr[1]->x == 70);
	ASSERT(ph->arr[2] == &a3);
	aptrs[1] = &a3;
	ASSERT(aptrs[1]->x == 9);

	un.pa = &a3;
	pu = &un;
	ASSERT(pu->pa->x == 9);
	ASSERT(pu->pa == &a3);
	RECORD(r);
}
