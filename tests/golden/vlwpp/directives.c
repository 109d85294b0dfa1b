/* Directives handled as they are read, and lines that reach the parser. */
#define X 1
#useix
#KILLALL
# define NOT_A_DIRECTIVE 1
#undef X tail is program text
int x = X;
#pragma Zilog180 DATAWAITSUSED on
#rcodorg rootcode 0x0 0x0000 0x6000
#asm
ld a, 1
#endasm
#step and the rest of the line
#linenum 100
int line = __LINE__;
#undef __LINE__
#undef 12
