/* 16-bit arithmetic, signed and unsigned. */
#use "Exec.lib"
#useix

int a, b, r;
unsigned ua, ub, ur;

main()
{
	a = 1000; b = 24;
	r = a + b;
	ASSERT(r == 1024);
	r = a - b;
	ASSERT(r == 976);
	r = b - a;
	ASSERT(r == -976);
	r = a * b;
	ASSERT(r == 24000);
	r = a / b;
	ASSERT(r == 41);
	r = a % b;
	ASSERT(r == 16);
	a = -1000;
	r = a / b;
	ASSERT(r == -41);
	r = a % b;
	ASSERT(r == -16);
	ua = 60000; ub = 7;
	ur = ua / ub;
	ASSERT(ur == 8571);
	ur = ua % ub;
	ASSERT(ur == 3);
}
