/* Function-like macros whose bodies call others, with arguments that carry
   expansions in and out: the arguments must be counted and closed as a C
   preprocessor counts them, and the recursion guard must not leak. */
#define x x
#define F_21(p0, p1, p2) ((p2) & x & (p1) ^ (p0))
#define F_22(p0, p1) (x * F_21(p0, p1, p0) | x | x)
#define F_24(p0, p1) (x * x | x - F_22(p1, p0))
#define F_26(p0, p1) x
#define F_27(p0) (x | x ^ F_26(p0, p0))
#define F_31(p0, p1, p2) (K_13 + x ^ (p1) - x)
x x = F_27(F_21(F_24(K_19, K_16), F_26(10, 40), F_31(4, K_17, K_12)));
int deep = F_24(F_22(1, x), F_21(x, 2, F_26(3, 4)));

/* The ninth macro of a line ends an argument: its mark must stay whole. */
#define A1 1
#define A2 2
#define A3 3
#define A4 4
#define A5 5
#define A6 6
#define A7 7
#define E e
#define PAIR(a, b) [a|b]
#define FIRST(a) PAIR(a, 2)
int ninth = A1 A2 A3 A4 A5 A6 A7 FIRST(E) PAIR(3, 4);

/* Argument lists that start or end inside another expansion. */
#define CLOSE(a) a )
#define OPEN(a) CLOSE ( a
#define NAME PAIR
#define SAME(a) a
int borders = OPEN(OPEN(CLOSE(0))) CLOSE(1) SAME(NAME(5, 6)) NAME(7, 8);
