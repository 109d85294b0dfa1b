; Conditional lines: the values of #if and #elif come from the expression
; compiler, made on the first directive that needs one.
#define WIDTH 4
#define TWICE(x) x * 2
        ld a, WIDTH
#if WIDTH > 3
        ld b, TWICE(WIDTH)
#else
        ld b, 0
#endif
#if WIDTH == 5
        halt
#elif TWICE(WIDTH) == 8 && (WIDTH << 1) == 8
        ld c, 8
#if WIDTH % 3 != 1
        halt
#endif
#endif
#if 1 / 0
        nop
#endif
#if WIDTH +
        nop
#endif
        ret
