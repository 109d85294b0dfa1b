/*
 * two_functions.c: main calls a function of its own that updates a global.
 */
#useix      /* parameters through the IX frame: the Z180 reaches them only so */

int counter;

void bump(int step)
{
    counter = counter + step;
}

void main()
{
    counter = 0;
    bump(3);
    bump(4);
}
