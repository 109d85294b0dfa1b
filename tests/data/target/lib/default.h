/*
 * default.h: helper routines the compiler's output jumps to by name. Each
 * one here only returns, which is enough for names to resolve in tests and
 * for their bytes to be checked.
 */

/*** BeginHeader */
/* The data block of a costatement; the compiled code touches bytes 0 to 5 and 10. */
typedef struct {
	char state;
	int resume;
	char page;
	char check;
	char waiting;
	char reserved[4];
	char result;
	char runtime[2];
} FuncBlk;
/*** EndHeader */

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

/*** BeginHeader funcblk_entry */
/*** EndHeader */
#asm
funcblk_entry::
	ret
#endasm

/*** BeginHeader funcblk_exit */
/*** EndHeader */
#asm
funcblk_exit::
	ret
#endasm

/*** BeginHeader funcblk_init */
/*** EndHeader */
#asm
funcblk_init::
	ret
#endasm

/*** BeginHeader __slice_entry */
/*** EndHeader */
#asm
__slice_entry::
	ret
#endasm

/*** BeginHeader __slice_exit */
/*** EndHeader */
#asm
__slice_exit::
	ret
#endasm

/*** BeginHeader __slice_yield */
/*** EndHeader */
#asm
__slice_yield::
	ret
#endasm

/*** BeginHeader __slice_waitfor */
/*** EndHeader */
#asm
__slice_waitfor::
	ret
#endasm

/*** BeginHeader __slice_abort */
/*** EndHeader */
#asm
__slice_abort::
	ret
#endasm

/*** BeginHeader rspixffn_ */
/*** EndHeader */
#asm
rspixffn_::
	ret
#endasm

/*** BeginHeader sspixffn_ */
/*** EndHeader */
#asm
sspixffn_::
	ret
#endasm
