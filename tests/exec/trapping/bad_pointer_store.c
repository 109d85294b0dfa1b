/* Stores through pointers, checked by the write check of debug code: into
 * the root variables and the stack they go through, each value sent to the
 * board; a store into the root code, below the lowest address a root
 * variable may take, ends the program in the board's bound trap, called
 * from put_int. */
#use "Exec.lib"
#useix

struct point { int x; int y; };

int g;
static int hidden;
char letters[4];
long wide;
struct point spot;

int put_int(int *p, int v)
{
	*p = v;
	return *p;
}

int put_char(char *p, char v)
{
	*p = v;
	return *p;
}

int put_long(long *p, long v)
{
	*p = v;
	return (int)*p;
}

main()
{
	int local;
	char near[3];
	struct point *sp;
	int *bad;

	RECORD(put_int(&g, 11));
	RECORD(put_int(&hidden, 12));
	RECORD(put_int(&local, 13));
	RECORD(put_char(&near[1], 14));
	RECORD(put_char(&letters[2], 15));
	RECORD(put_long(&wide, 16L));
	sp = &spot;
	sp->y = 17;
	RECORD(spot.y);
	bad = (int *)0x0100;
	put_int(bad, 18);
	RECORD(19);
}
