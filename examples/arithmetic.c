/*
 * arithmetic.c: long and float arithmetic, which the compiler hands to the
 * run-time routines of the library.
 */
long total, stride;
float average, scale;
unsigned long mask;

void main()
{
    stride = 70000L;
    total = stride * 3L;
    total = total / 7L - stride;
    mask = 0xFFFF0000UL;
    mask = mask | (unsigned long)total;
    scale = 2.5;
    average = (float)total / scale;
    if (average > 1000.0)
        total = total << 2;
}
