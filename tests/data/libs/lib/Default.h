/*
 * Default.h: the library that the program prologue names with #use.
 * Its first module has no names: its header is compiled into every program.
 */

/*** BeginHeader */
#define TRUE 1
#define FALSE 0
#use "Math.lib"
/*** EndHeader */

/*** BeginHeader exit, _exit */
void exit(int code);
void _exit(int code);
/*** EndHeader */

/* START FUNCTION DESCRIPTION ********************************************
exit                      <Default.h>

SYNTAX:       void exit(int code);

DESCRIPTION:  Ends the program; the debugger shows the code.
END DESCRIPTION **********************************************************/

void exit(int code)
{
	_exit(code);
}

void _exit(int code)
{
	for (;;) ;
}
