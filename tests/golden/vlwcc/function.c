/* A program of declarations and a function; the run-time routines come
 * from the library, the start-up entries from the BIOS. */
int counter;
char name[8];

void main()
{
	counter = 1;
}

// CHECK-FILE: out_function/function.map
// CHECK: Function mapping
// CHECK: main
