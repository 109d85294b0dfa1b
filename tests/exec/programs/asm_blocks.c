/* #asm blocks that read and write C variables, inside and outside
 * functions. */
#use "Exec.lib"
#useix

int counter;
char flag;
int result;

#asm
add_five::
	ld hl, (counter)
	ld de, 5
	add hl, de
	ld (counter), hl
	ret
#endasm

main()
{
	counter = 37;
#asm
	call add_five
	ld a, 1
	ld (flag), a
#endasm
	ASSERT(counter == 42);
	ASSERT(flag == 1);
	result = 0;
#asm
	ld hl, (counter)
	add hl, hl
	ld (result), hl
#endasm
	ASSERT(result == 84);
}
