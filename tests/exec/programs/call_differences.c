/* A pointer returned by a call in a pointer difference, on either side. */
#use "Exec.lib"
#useix

char buf[10];
int nums[6];

char *second(char *s) { return s + 1; }
int *third(int *p) { return p + 2; }
char *find(char *s, int c)
{
	while (*s && *s != c) s++;
	return s;
}

main()
{
	int d;
	char *p;
	buf[0] = 'h'; buf[1] = 'e'; buf[2] = 'l'; buf[3] = 'l'; buf[4] = 'o'; buf[5] = 0;
	ASSERT(second(buf) - buf == 1);
	d = find(buf, 'l') - buf;
	ASSERT(d == 2);
	ASSERT(find(buf, 'o') - second(buf) == 3);
	ASSERT(buf + 5 - find(buf, 'e') == 4);
	ASSERT(third(nums) - nums == 2);
	ASSERT(&nums[5] - third(nums) == 3);
	p = second(buf);
	ASSERT(p - buf == 1);
	RECORD(d);
}
