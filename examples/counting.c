/*
 * counting.c: a loop that calls a function and writes what it adds up; a
 * program to step through on the simulated board (vlwsim --run).
 */
#useix      /* locals through the IX frame: the Z180 reaches them only so */

int total;

int add(int a, int b)
{
    int sum;
    sum = a + b;
    return sum;
}

void main()
{
    int i;
    for (i = 0; i < 5; i++) {
        total = add(total, i);
        putchar('0' + total % 10);
        putchar('\n');
    }
    puts("done");
}
