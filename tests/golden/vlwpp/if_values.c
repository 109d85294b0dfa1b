/* #if values come from the expression compiler: a name that is no macro is
   an undefined name (false), only the low 16 bits count, and the operators
   are those of expressions. */
#if UNDEFINED_NAME
int undefined_name;
#endif
#if 65536
int low_bits_zero;
#endif
#if 0x10001
int low_bits_one;
#endif
#if 2 > 1 && (3 | 4) == 7
int operators;
#endif
#if 1 +
int incomplete;
#endif
int after;
