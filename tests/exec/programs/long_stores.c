/* Constant 4-byte values stored into static variables by a function
 * compiled for size (the store routine takes the value behind its call),
 * and into shared and protected variables. */
#use "Exec.lib"
#useix

long gl;
unsigned long gu;
float gf;
shared long sl;
protected long pl;
int after;

size void store_constants()
{
	gl = -123456789L;
	gu = 0xDEADBEEFUL;
	gf = -2.5;
}

main()
{
	long k;
	after = 77;
	store_constants();
	ASSERT(gl == -123456789L);
	ASSERT(gu == 0xDEADBEEFUL);
	ASSERT(gf == -2.5);
	ASSERT(after == 77);
	sl = 0x12345678L;
	pl = -2L;
	k = sl;
	ASSERT(k == 0x12345678L);
	ASSERT(pl == -2L);
	ASSERT(after == 77);
}
