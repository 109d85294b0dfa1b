/*
 * xmem_function.c: a function placed in extended memory, called from root
 * code through its entry stub.
 */
int ticks;

xmem void tick(void)
{
    ticks = ticks + 1;
}

void main()
{
    ticks = 0;
    tick();
    tick();
}
