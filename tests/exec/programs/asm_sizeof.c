/* sizeof in inline assembly is the C operator: of a variable, a structure
 * type, a basic type and an expression of them. */
#use "Exec.lib"
#useix

struct entry {
	int key;
	char flag;
	long value;
};

struct entry table[3];
char name[10];
int of_table, of_struct, of_int, of_name, of_sum;

main()
{
#asm
	ld hl, sizeof(table)
	ld (of_table), hl
	ld hl, sizeof(struct entry)
	ld (of_struct), hl
	ld hl, sizeof(int)
	ld (of_int), hl
	ld hl, sizeof name
	ld (of_name), hl
	ld hl, sizeof(long) * 2 + sizeof(char)
	ld (of_sum), hl
#endasm
	ASSERT(of_table == sizeof(table));
	ASSERT(of_table == 21);
	ASSERT(of_struct == 7);
	ASSERT(of_int == 2);
	ASSERT(of_name == 10);
	ASSERT(of_sum == 9);
}
