/* Two slices in a loop, each running its body on a stack of its own in its
 * buffer: yields, a waitfor tested again at every entry until it holds, an
 * abort, and recursion deep enough to need the slice's stack. The order in
 * which their steps run is logged and checked. */
#use "Exec.lib"
#useix

int trail[60];
int n, round, flag;
unsigned inner;
char buf2[120];

unsigned stack_here();
#asm
; The caller's stack pointer (behind the return address).
stack_here::
	ld hl, 2
	add hl, sp
	ret
#endasm

void note(int v)
{
	if (n < 60) trail[n] = v;
	n++;
}

int sum_to(int k)
{
	if (k == 0) return 0;
	return k + sum_to(k - 1);
}

/* Round 2 sets the flag that the first slice waits for. The second slice
 * aborts from round 3 on, after its second step. */
const int expected[] = {
	/* round 0 */ 100, 200, 0,
	/* round 1 */ 115, 201, 202, 1,
	/* round 2 */ 200, 2,
	/* round 3 */ 102, 201, 3,
	/* round 4 */ 100, 200, 4,
	/* round 5 */ 115, 102, 201, 5,
	-1
};

main()
{
	int i;
	unsigned outer;
	n = 0;
	flag = 0;
	outer = stack_here();
	for (round = 0; round < 6; round++) {
		slice(200, 20) {
			note(100);
			yield;
			note(100 + sum_to(5));
			waitfor(flag);
			note(102);
		}
		slice(buf2, 120, 10) {
			note(200);
			inner = stack_here();
			yield;
			note(201);
			if (round >= 3) abort;
			note(202);
		}
		note(round);
		if (round == 2) flag = 1;
	}
	for (i = 0; expected[i] >= 0; i++) {
		ASSERT(trail[i] == expected[i]);
		if (trail[i] != expected[i]) RECORD(i);
	}
	ASSERT(n == i);
	/* The second body ran on its buffer's stack; main is back on its own. */
	ASSERT(inner > (unsigned)buf2 && inner <= (unsigned)buf2 + 120);
	ASSERT(stack_here() == outer);
}
