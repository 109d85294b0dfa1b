/* Object-like and function-like macros, nested invocations, rescanning. */
#define WIDTH 80
#define HEIGHT (WIDTH / 2)
#define AREA (WIDTH * HEIGHT)
#define MAX(a, b) ((a) > (b) ? (a) : (b))
#define SQUARE(x) ((x) * (x))
#define STR(s) #s
#define JOIN(a, b) a ## b
/* The inner SELF is not expanded again, so loop becomes SELF + 1. */
#define SELF SELF + 1
int area = AREA;
int biggest = MAX(SQUARE(WIDTH), MAX(HEIGHT, 3));
char *name = STR(hello "world");
/* Pasting count and 2 declares count2. */
int JOIN(count, 2) = 0;
int loop = SELF;
int spread = MAX(1,
                 2);
int line = __LINE__;
char *joined = "one" "two";
#define EMPTY()
/* The empty body leaves 1 + 2. */
int after = 1 EMPTY() + 2;
