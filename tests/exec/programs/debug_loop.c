/*
 * A loop that calls a function, writes a line and checks its results: the
 * debugger's end-to-end tests stop in it, step through it and watch it on
 * the simulated board, where it runs as it runs here.
 */
#use "Exec.lib"
#useix

int counter;
int total;

int add(int a, int b)
{
	int sum;
	sum = a + b;
	return sum;
}

main()
{
	int i;
	for (i = 0; i < 3; i++) {
		total = add(total, i);
		counter++;
	}
	puts("loop done");
	ASSERT(total == 3);
	ASSERT(counter == 3);
	RECORD(total);
}
