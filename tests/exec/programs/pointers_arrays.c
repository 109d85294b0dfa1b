/* Pointers, arrays and two-dimensional arrays; pointer arithmetic and
 * comparisons; strings walked by pointer. */
#use "Exec.lib"
#useix

/* Fills global arrays with known values and reaches them through moving pointers. Later checks
   rely on where earlier steps left p, q and lp. */
int v[10];
int grid[3][4];
char name[8];
int *p, *q;
long lv[4];
long *lp;

/* Uses n as its countdown, so n must not be negative; zero gives 0. */
int sum(int *a, int n)
{
	int s;
	s = 0;
	while (n--) s += *a++;
	return s;
}

int length(char *s)
{
	int n;
	n = 0;
	while (*s++) n++;
	return n;
}

main()
{
	int i, j;
	for (i = 0; i < 10; i++) v[i] = i * i;
	ASSERT(v[9] == 81);
	ASSERT(sum(v, 10) == 285);
	p = &v[2];
	ASSERT(*p == 4);
	ASSERT(p[3] == 25);
	p++;
	ASSERT(*p == 9);
	q = v + 7;
	ASSERT(q - p == 4);
	ASSERT(q > p);
	ASSERT(!(q < p));
	*q = -1;
	ASSERT(v[7] == -1);

	for (i = 0; i < 3; i++)
		for (j = 0; j < 4; j++)
			grid[i][j] = i * 10 + j;
	ASSERT(grid[2][3] == 23);
	ASSERT(grid[1][0] == 10);
	i = 2; j = 1;
	ASSERT(grid[i][j] == 21);
	p = &grid[1][2];
	ASSERT(*p == 12);
	/* Rows lie end to end, so two past grid[1][2] is element 6 + 2 = 8, which is grid[2][0]. */
	ASSERT(p[2] == 20);

	name[0] = 'b'; name[1] = 'o'; name[2] = 'a'; name[3] = 'r'; name[4] = 'd'; name[5] = 0;
	ASSERT(length(name) == 5);
	ASSERT(length("twelve chars") == 12);

	lv[0] = 1L; lv[1] = 70000L; lv[2] = -70000L; lv[3] = 0L;
	lp = &lv[1];
	ASSERT(*lp == 70000L);
	lp++;
	ASSERT(*lp == -70000L);
	ASSERT(lp[-2] == 1L);
	*lp = 123456L;
	ASSERT(lv[2] == 123456L);
}
