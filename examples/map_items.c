/*
 * map_items.c: a little of everything the map file lists: globals, a file
 * static, a static local, a structure local, macros and calls between
 * functions.
 */
#useix      /* locals through the IX frame: the Z180 reaches them only so */
#define COUNT 3
#define TWICE(x) ((x) * 2)

struct point {
    int x;
    int y;
    char tag;
};

int total;
static long ticks;
char names[COUNT][4];

int twice(int value)
{
    return TWICE(value);
}

int step(int value)
{
    static int calls;

    calls = calls + 1;
    return twice(value) + calls;
}

void main()
{
    struct point where;
    int i;

    where.x = 1;
    where.y = 2;
    where.tag = 'p';
    for (i = 0; i < COUNT; i++)
        total = total + step(where.x + i);
    ticks = total;
    names[0][0] = where.tag;
}
