/* The truth of a ?: whose last arm is a comparison, when the other arm is
 * the one taken: the comparison's flags hold on its own path only, so the
 * value the arms meet with is tested. An if, a ?: and && over it. */
#use "Exec.lib"
#useix

unsigned char gc0;
int gi0, gi1;
long gl0;

main()
{
	int r;
	gc0 = 1; gi0 = 3; gi1 = 0; gl0 = 0;
	r = (gc0 ? gi1 : gi0 == 5) ? 1 : 2;
	ASSERT(r == 2);
	r = (gc0 ? gl0 : gi0 == 5) ? 1 : 2;
	ASSERT(r == 2);
	r = (gc0 ? gi1 : gi0 == 5) && gi0;
	ASSERT(r == 0);
	r = (gc0 ? gi1 : gi0 != 3) || gi1;
	ASSERT(r == 0);
	r = 1;
	if (gc0 ? gi1 : gi0 == 5) r = 3;
	ASSERT(r == 1);
	gi1 = 7;
	r = (gc0 ? gi1 : gi0 != 3) ? 1 : 2;
	ASSERT(r == 1);
	gc0 = 0; gi1 = 0;
	r = (gc0 ? gi1 : gi0 == 3) ? 1 : 2;
	ASSERT(r == 1);
	r = (gc0 ? gi1 + 1 : gi0 != 3) ? 1 : 2;
	ASSERT(r == 2);
}
