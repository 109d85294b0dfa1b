/*
 * default.h: the run-time routines that generated code calls by name. Each
 * is a label that returns at once, so that compiles resolve and bytes can be
 * compared.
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
