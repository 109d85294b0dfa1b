/* A function chain may name functions defined before the #funcchain line as
 * well as after it; calling the chain calls each once, in the order named. */
#use "Exec.lib"
#useix

#makechain mychain
int g, order;

void first() { g = g + 1; order = order * 10 + 1; }
xmem void second() { g = g + 10; order = order * 10 + 2; }

#funcchain mychain first
#funcchain mychain second
#funcchain mychain third

void third() { g = g + 100; order = order * 10 + 3; }

main()
{
	g = 0;
	order = 0;
	mychain();
	ASSERT(g == 111);
	ASSERT(order == 123);
	mychain();
	ASSERT(g == 222);
}
