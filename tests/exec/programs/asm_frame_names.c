/* The at-names of #asm inside a function: @SP added to a parameter's or a
 * local's offset reaches it from the stack pointer, @RETVAL added to @SP is
 * where a returned structure goes, and @LENGTH is the size of the object
 * named before it. A character escape reads as it does in C. */
#use "Exec.lib"
#useix

struct pair { int a; int b; };

int table[5];
int seen;

int second_of(int first, int second)
{
	int local[3];
	local[0] = 7;
	local[1] = 8;
	local[2] = 9;
#asm
	ld hl, @SP+second
	add hl, sp
	ld e, (hl)
	inc hl
	ld d, (hl)
	ld (seen), de
#endasm
	ASSERT(seen == second);
#asm
	ld hl, @SP+local+2
	add hl, sp
	ld e, (hl)
	inc hl
	ld d, (hl)
	ld (seen), de
#endasm
	ASSERT(seen == 8);
	return first;
}

/* The structure is written by the block alone: the caller reads what it
 * put where @RETVAL says. */
struct pair filled(int v)
{
	seen = v;
#asm
	ld hl, @SP+@RETVAL
	add hl, sp
	ld de, (seen)
	ld (hl), e
	inc hl
	ld (hl), d
	inc hl
	ld (hl), 0x34
	inc hl
	ld (hl), 0x12
#endasm
}

main()
{
	struct pair got;
	ASSERT(second_of(3, 1234) == 3);
	got = filled(77);
	ASSERT(got.a == 77);
	ASSERT(got.b == 0x1234);
#asm
	ld hl, table+@LENGTH
	ld (seen), hl
#endasm
	ASSERT(seen == (int)table + 10);
#asm
	ld a, '\B1010'
	ld (seen), a
	xor a
	ld (seen+1), a
#endasm
	ASSERT(seen == 10);
}
