/* A truth value cast to another type and then the right operand of && or
 * ||: the result is an int 0 or 1 whatever the cast said, so comparing it
 * with -1 is a signed comparison and dividing it is an int division. */
#use "Exec.lib"
#useix

unsigned char gc0;
int gi0;
long gl0;

main()
{
	int r;
	gc0 = 1; gi0 = 1; gl0 = 1;
	r = (0 || (unsigned)(gi0 && gc0)) >= -1;
	ASSERT(r == 1);
	r = (gi0 || (unsigned)(gi0 && gc0)) >= -1;
	ASSERT(r == 1);
	r = (1 && (unsigned)(gi0 < gc0)) >= -1;
	ASSERT(r == 1);
	r = (gi0 && (unsigned)!gc0) >= -1;
	ASSERT(r == 1);
	r = (gl0 && (unsigned)(gi0 == gc0)) > -1;
	ASSERT(r == 1);
	r = (gi0 || (unsigned)(gi0 != gc0)) - 2 < 0;
	ASSERT(r == 1);
	r = ((1 && (unsigned)(gi0 == gc0)) - 3) / 2;
	ASSERT(r == -1);
	r = (1 && (unsigned long)(gi0 == gc0)) - 2 < 0;
	ASSERT(r == 1);
}
