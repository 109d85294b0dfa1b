/* An error on line 5: the program is not written, the map and the line
 * table are. */
#asm
main::
	ld q, 1
#endasm
