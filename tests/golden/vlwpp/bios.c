/* A BIOS compile: its own prologue and processor macros. */
#if TARGETCPU == K77
int tarvex_bios = CC_VER;
#endif
int rom = ROM;
#pragma CompileProgram
