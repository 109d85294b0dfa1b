/*
 * The test board's BIOS, for both processors.
 *
 * On the Z180 it runs: the reset code maps the bank area onto the RAM, sets
 * the stack and enters the program's start-up code at the address the loader
 * leaves in bios_program; the statement restart of debug code (rst 0x28)
 * only returns; rst 0x30 goes through vrst30 to the universal bouncer _b_all,
 * which calls an xmem function on its page and restores the page after it;
 * __xexit parks. The board's test port (external I/O 0xF0 to 0xFF) tells a
 * model of the board that the program ended (0xFF) or hit a trap (0xFE, the
 * trap's number in A; the program then ends as after a run-time error), and
 * where a watch's value lies (0xF8, 0xF9). Timer 0 gives the board's periodic tick (see
 * bios_tick). The Tarvex's BIOS does the same with its own instructions:
 * the test port through external I/O (ioe), the MMU's segments and the
 * board's timer through internal I/O (ioi); its xmem calls need no
 * bouncer.
 *
 * The board has 1 MB of flash and 128 KB of RAM; the RAM answers at physical
 * 0x80000 to 0x9FFFF (the settings' RAM pages), over the flash there. Root
 * code runs from 0x0000 (0x6000 bytes); xmem code in the window at 0xE000,
 * from page 0x10 (physical 0x1E000) page after page up to the RAM, and on
 * above it from physical 0xA0000 (page 0x92) to the end of the flash; root
 * variables fill downward from 0xDFFF; watch code and watch variables have
 * small regions of their own; constants share the code.
 * The origin directives are the Tarvex's: on the Z180 the compiler places
 * the same code and data in regions of its own.
 */
#if TARGETCPU == K77
#rcodorg rootcode 0x0 0x0000 0x6000 apply
#xcodorg xmemcode 0x10 0xE000 0x62000 apply
#xcodorg xmemhigh 0x92 0xE000 0x60000 follows xmemcode
#rvarorg rootdata 0x0 0xDFFF 0x1000 apply
#wcodorg watcode 0x0 0x6000 0x400 apply
#wvarorg watdata 0x0 0xCFFF 0x400 apply
/* The stack segment begins here (the reset code below maps it): the
 * program's parameter block names the stack from here to 0xDFFF, and the
 * pointer write check lets stores through there. The Z180's stack is the
 * bank area from 0xD000, where the compiler puts it without a definition. */
#define STACKORG 0xA000
#endif

/* The board's 1 MB of flash in 4 KB pages, for the whole-flash save (no flash
 * identifier the compiler knows, _FLASH_SIZE_, names more than 512 KB). */
#define FLASH_SIZE 256

/* The compiler places the start-up code's copy of the program parameter
 * block and its time stamp, and names them so. */
extern char prog_param[84];
extern unsigned long vl_timestamp;

/* Each watch expression's code calls the debug kernel's watch routine with
 * the expression's value; declared without a parameter list, it takes any,
 * and Typed, each argument comes with its size, type code and declarator
 * bits. On the Z180 the routine hands their address to the board (below);
 * elsewhere it only returns. */
Typed void dkDoWatchExpression();

/* The start-up code calls dkStartup, dkInitDebug and premain (the
 * program's, from default.h) and ends in __xexit; on the Z180 with xmem code it points the restart vector vrst30
 * at the universal bouncer _b_all. */
#if TARGETCPU == Z180
#asm
bios_entry::
	jp bios_reset
; Two routines fill the room before the statement restart, so that the
; BIOS keeps its size. The watch routine: above its return address lie the
; watched value's size and type code, its declarator bits and four value
; bytes (the ten bytes of a watch result); the board's test port takes
; their address, low byte to 0xF8, high byte to 0xF9.
dkDoWatchExpression::
	ld hl, 2
	add hl, sp
	ld a, l
	out (0xF8), a
	ld a, h
	out (0xF9), a
	ret
; A trap ends the program through the exit routine as a run-time error:
; 227 + the trap's number in L, the caller's address in HL' and, for an
; address in the xmem window, the page in H.
bios_trap_exit:
	add a, 227
	ld l, a
	exx
	pop hl
	ld a, h
	exx
	ld h, 0
	cp 0xE0
	jr c, bios_trap_to_exit
	in0 h, (0x38)
bios_trap_to_exit:
	jp __xexit__
	db 0, 0, 0, 0, 0, 0, 0
bios_rst28::
	ret
	db 0, 0, 0, 0, 0, 0, 0
bios_rst30::
	jp vrst30
bios_program::
	dw 0
	db 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
; The Z180's internal interrupts, at 0x40 (a multiple of 32 in the first
; page, as the vectoring needs): INT1, INT2, timer 0, timer 1, DMA 0, DMA 1,
; the clocked serial port, serial ports 0 and 1. Only timer 0 is used.
bios_vectors::
	dw bios_stray_interrupt, bios_stray_interrupt, bios_tick, bios_stray_interrupt
	dw bios_stray_interrupt, bios_stray_interrupt, bios_stray_interrupt
	dw bios_stray_interrupt, bios_stray_interrupt
bios_reset::
	; Nothing may be pushed before the stack lies in RAM: at reset the bank
	; base is 0, so the stack's page would be the flash at physical 0xD000,
	; where the first page of xmem code lies. The bank area (logical 0xD000
	; up to the window) goes onto the RAM first, mapped as the start-up code
	; maps it (the bank base is the settings' rams - logr: logical page 2
	; on the RAM's first page), so that what the debugger writes there
	; before the program starts (its watch code) is where the program runs it.
	ld a, 0xED
	out0 (0x3A), a
	ld a, 0x80 - 0x02
	out0 (0x39), a
	ld sp, 0xE000
	ld hl, (bios_program)
	jp (hl)
bios_main::
bios_idle::
dkInitDebug::
_b_none::
	ret
; The exit routine's first instruction tells the board that the program
; ended (a board under the debugger stops at it, with HL and HL' as the
; program left them).
__xexit::
__xexit__::
	out (0xFF), a
	ld a, 0
bios_park::
	jr bios_park
; A trap: its number in A, the caller's return address on the stack. A
; model that watches the port ends the run there; otherwise the program
; ends through the exit routine.
bios_trap::
	out (0xFE), a
	jr bios_trap_exit
; An interrupt the board does not enable came: the interrupted address is
; on the stack.
bios_stray_interrupt::
	ld a, 4
	jr bios_trap
; The periodic tick, every 1024 counts of timer 0 (20480 clocks): the
; timer's flag is cleared and the tick counted, then the routine goes on
; to bios_tick_hook with the interrupted code's AF and HL pushed and
; interrupts off. The hook ends by jumping to bios_tick_end.
bios_tick::
	push af
	push hl
	in0 a, (0x10)
	in0 a, (0x0C)
	ld hl, (bios_ticks)
	inc hl
	ld (bios_ticks), hl
	ld hl, (bios_tick_hook)
	jp (hl)
bios_tick_end::
	pop hl
	pop af
	ei
	reti
; The tick's count, and where it goes on (bios_tick_end until a program
; puts its own routine here). Like vrst30, which the start-up code writes,
; they lie in the BIOS's code: the board model's memory takes writes
; everywhere, and the program's variables stay where they were.
bios_ticks::
	dw 0
bios_tick_hook::
	dw bios_tick_end
vrst30::
	jp _b_none
; rst 0x30 with the page and the 16-bit address of an xmem function in the
; three bytes after it. The function sees its return into the bouncer and
; the saved page above the caller's return address (4 bytes), and every
; register but the ones it changes itself, on entry and on return.
_b_all::
	exx
	pop hl
	ld b, (hl)
	inc hl
	ld e, (hl)
	inc hl
	ld d, (hl)
	in0 c, (0x38)
	push bc
	ld hl, _b_all_back
	push hl
	push de
	out0 (0x38), b
	exx
	ret
_b_all_back:
	exx
	pop bc
	out0 (0x38), c
	exx
	ret
#endasm
#else
#asm
bios_entry::
	jp bios_reset
; The watch routine, as on the Z180: the address of the ten bytes of the
; watch result to the test port 0xF8 (low byte) and 0xF9 (high byte).
dkDoWatchExpression::
	ld hl, 2
	add hl, sp
	ld a, l
	ioe ld (0xF8), a
	ld a, h
	ioe ld (0xF9), a
	ret
bios_program::
	dw 0
; The exit routine's first instruction tells the board that the program
; ended.
__xexit::
__xexit__::
	ioe ld (0xFF), a
	ld a, 0
bios_park::
	jr bios_park
bios_main::
bios_idle::
dkInitDebug::
_b_none::
_b_all::
	ret
	db 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
; The statement restart of debug code.
bios_rst28::
	ret
; A trap: its number in A, the caller's return address on the stack. A
; model that watches the port ends the run there; otherwise the program
; ends through the exit routine as after a run-time error: 227 + the
; trap's number in L, the caller's address in HL' and, for an address in
; the xmem window, the page in H.
bios_trap::
	ioe ld (0xFE), a
	add a, 227
	ld l, a
	exx
	pop hl
	ld a, h
	exx
	ld h, 0
	cp 0xE0
	jr c, bios_trap_to_exit
	ld a, xpc
	ld h, a
bios_trap_to_exit:
	jp __xexit__
; The board's timer interrupts through IIR * 256 + 0x40; IIR stays 0.
bios_timer_vector::
	jp bios_tick
; The stack segment (logical 0xA000 to 0xBFFF) goes onto the RAM at
; physical 0x90000 and the data segment (0xC000 to the window) onto its
; first page, before anything is pushed; then the program's start-up code.
bios_reset::
	ld a, 0x90 - 0x0A
	ioi ld (0x11), a
	ld a, 0x80 - 0x0C
	ioi ld (0x12), a
	ld a, 0xCA
	ioi ld (0x13), a
	ld sp, 0xC000
	ld hl, (bios_program)
	jp (hl)
; The start-up code calls dkStartup first: the tick starts afresh, and the
; priority drops to 0 so that it comes.
dkStartup::
	ld hl, bios_tick_end
	ld (bios_tick_hook), hl
	ld hl, 0
	ld (bios_ticks), hl
	xor a
	ld iir, a
	ld hl, 2048
	ld a, l
	ioi ld (0x21), a
	ld a, h
	ioi ld (0x22), a
	ld a, 1
	ioi ld (0x20), a
	ipset 0
	ret
; An interrupt the board does not use came: the interrupted address is on
; the stack.
bios_stray_interrupt::
	ld a, 4
	jp bios_trap
; The periodic tick, every 2048 instructions at priority 1: the timer's
; flag is cleared and the tick counted, then the routine goes on to
; bios_tick_hook with the interrupted code's AF and HL pushed and the
; priority raised. The hook ends by jumping to bios_tick_end.
bios_tick::
	push af
	push hl
	ioi ld a, (0x23)
	ld hl, (bios_ticks)
	inc hl
	ld (bios_ticks), hl
	ld hl, (bios_tick_hook)
	jp (hl)
bios_tick_end::
	pop hl
	pop af
	reti
bios_ticks::
	dw 0
bios_tick_hook::
	dw bios_tick_end
vrst30::
	jp _b_all
#endasm
#endif

/* bios_init runs the initialisation chain: the BIOS's part of it and,
 * through the jump a program's compile writes at its end, the program's part
 * (its costatements' function blocks among them). A program starts in
 * premain, which default.h gives every program: it calls bios_init, then
 * main. */
#makechain _GLOBAL_INIT

#asm
bios_init::
	call _GLOBAL_INIT
	ret
#endasm

/* On the Z180 the start-up code calls main without premain, so there
 * dkStartup runs the chain. It receives the bank base in B and the bank
 * area's bounds in C and sets the MMU; its return address is taken off the
 * stack first, since the stack lies in the bank area that moves. The bounds
 * go first: at reset the bank area reaches down to 0 and holds this code.
 * Then the tick starts afresh (the start-up code enables interrupts after
 * this): I and IL point at the BIOS's own vector table, whatever page the
 * start-up code chose for I. */
#if TARGETCPU == Z180
#asm
dkStartup::
	pop hl
	out0 (0x3A), c
	out0 (0x39), b
	push hl
	call bios_start_tick
	jp _GLOBAL_INIT
bios_start_tick:
	ld hl, bios_tick_end
	ld (bios_tick_hook), hl
	ld hl, 0
	ld (bios_ticks), hl
	ld hl, bios_vectors
	ld a, h
	ld i, a
	out0 (0x33), l
	ld hl, 0x03FF
	out0 (0x0C), l
	out0 (0x0D), h
	out0 (0x0E), l
	out0 (0x0F), h
	ld a, 0x11
	out0 (0x10), a
	ret
#endasm

/* Z180 extended-memory code runs on into the next page through this
 * routine: A holds the new page, which goes into the bank base register
 * (port 0x38); the return address then lies 0x1000 lower under that page.
 * A and the flags are lost. */
#asm
_xpage_switch::
	out0 (0x38), a
	ex (sp), hl
	ld a, h
	sub 0x10
	ld h, a
	ex (sp), hl
	ret
#endasm
#endif

#pragma CompileProgram
