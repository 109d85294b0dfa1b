/* A program of declarations and a function; the run-time routines and the
 * start-up entries it needs stand in as labels. */
int counter;
char name[8];

void main()
{
	counter = 1;
}

#asm
premain::
dkInitDebug::
dkStartup::
__xexit::
rspixffn_::
sspixffn_::
	ret
#endasm
