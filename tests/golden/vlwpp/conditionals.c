/* Conditional compilation: #if, #elif, #else, #ifdef, #ifndef, nesting.
   Blanks before '#' are dropped; a blank after it makes no directive. */
#define LEVEL 2
#if LEVEL == 1
int one;
#elif LEVEL == 2
int two;
  #if LEVEL * 2 > 3
int nested_true;
  #else
int nested_false;
  #endif
#else
int other;
#endif
#ifdef FEATURE
int feature = FEATURE;
#else
int no_feature;
#endif
#ifndef MISSING
int missing_not_defined;
#endif
#if 65536
int low_sixteen_bits;
#endif
#if 0
#error "never reported"
#define NEVER 1
#endif
#ifdef NEVER
int never;
#endif
# if 0
int blank_after_hash_is_program_text;
# endif
