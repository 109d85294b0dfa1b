/* A BIOS compile: its own prologue and processor macros. */
#if TARGETCPU == K77
int tarvex_bios = CC_VER;
#endif
int rom = ROM;
#pragma CompileProgram

// CHECK: int tarvex_bios = 0x721;
// CHECK: int rom = 1;
