/* Chars: unsigned, widened to 16 bits with a clear high byte; + and - keep
 * the char type; results stored to, returned as, or combined with wider
 * types. */
#use "Exec.lib"
#useix

char a, b, c;
int r;
unsigned u;
long l;
char s[4];

unsigned char addc(unsigned char v)
{
	return v + 200;
}

int widen(char v)
{
	return v;
}

main()
{
	a = 100; b = 27;
	r = a + b;
	ASSERT(r == 127);
	r = a - b;
	ASSERT(r == 73);
	r = b - a;
	ASSERT(r == 183);
	c = a + b;
	ASSERT(c == 127);
	a = 200; b = 100;
	c = a + b;
	ASSERT(c == 44);
	r = addc(100);
	ASSERT(r == 44);
	r = widen(250);
	ASSERT(r == 250);
	a = 255;
	r = a;
	ASSERT(r == 255);
	u = a * 2;
	ASSERT(u == 510);
	l = a;
	ASSERT(l == 255L);
	r = a / 5;
	ASSERT(r == 51);
	ASSERT(a > 100);
	ASSERT(a == 255);
	s[0] = 1; s[1] = 2; s[2] = 3; s[3] = 4;
	r = s[1] + s[2];
	ASSERT(r == 5);
	r = s[3] * s[2];
	ASSERT(r == 12);
	a = 'A';
	a++;
	ASSERT(a == 'B');
	a = 255;
	a++;
	ASSERT(a == 0);
}
