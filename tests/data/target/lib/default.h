/*
 * default.h: helper routines the compiler's output jumps to by name. Each
 * one here only returns, which is enough for names to resolve in tests and
 * for their bytes to be checked.
 */

/*** BeginHeader rt_start */
/*** EndHeader */
#asm
rt_start::
	ret
#endasm

/*** BeginHeader rt_stack_check */
/*** EndHeader */
#asm
rt_stack_check::
	ret
#endasm
