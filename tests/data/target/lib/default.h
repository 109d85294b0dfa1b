/*
 * default.h: the library every program reads first. Its first module's
 * header (no names) declares what every program sees: the costatement data
 * block and NULL. The modules after it are pulled in by name: a few small C
 * functions, then the run-time routines generated code calls.
 *
 * The routines run on both processors, with the register conventions the
 * compiled code relies on (board models run programs with them). The
 * Tarvex shares each body whose instructions it has and has its own where
 * the Z180's are needed (in0, out0, mlt, the I/O forms: the Tarvex uses
 * XPC, mul and its I/O prefixes). A routine that finds data behind its call
 * skips the byte of room a Tarvex call of a routine not yet placed keeps
 * for a far call's page. The Z180's interrupt entry and returns (entint_,
 * intr1 to intr3) only return on the Tarvex yet; every other routine does
 * its work on both.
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

#define NULL ((void*)0)
/*** EndHeader */

/*** BeginHeader WrPortI */
void WrPortI(int port, char* shadow, int value);
/*** EndHeader */

/* Writes a byte to an internal I/O port and keeps a copy in its shadow
 * variable, when one is given. The test board has no ports: only the
 * shadow is written. The IX frame lets the Z180 reach the parameters. */
useix void WrPortI(int port, char* shadow, int value)
{
	if (shadow)
		*shadow = (char)value;
}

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

/*
 * The run-time routines generated code calls by name. Each module here holds
 * one routine, a label in root code that only returns, so that a program
 * links only the ones it calls.
 */

/* Integer arithmetic and shifts. */
/*** BeginHeader c_mult */
/*** EndHeader */
#if TARGETCPU == Z180
#asm
; HL = HL * DE (the low 16 bits).
c_mult::
	push bc
	ld b, h
	ld c, e
	mlt bc
	ld a, c
	ld b, l
	ld c, d
	mlt bc
	add a, c
	ld b, l
	ld c, e
	mlt bc
	add a, b
	ld h, a
	ld l, c
	pop bc
	ret
#endasm
#else
#asm
; The Tarvex's mul gives HL:BC = BC * DE; the low word is the product.
c_mult::
	push bc
	ld b, h
	ld c, l
	mul
	ld h, b
	ld l, c
	pop bc
	ret
#endasm
#endif

/*** BeginHeader c_div */
/*** EndHeader */
#asm
; DE / HL signed, truncating: the quotient in HL, the remainder (with the
; dividend's sign) in DE.
c_div::
	push bc
	ld a, d
	xor h
	push af
	ld a, d
	push af
	bit 7, d
	jr z, c_div_dpos
	xor a
	sub e
	ld e, a
	sbc a, a
	sub d
	ld d, a
c_div_dpos:
	bit 7, h
	jr z, c_div_hpos
	xor a
	sub l
	ld l, a
	sbc a, a
	sub h
	ld h, a
c_div_hpos:
	ld b, h
	ld c, l
	ld hl, 0
	ld a, 16
c_div_loop:
	ex de, hl
	add hl, hl
	ex de, hl
	adc hl, hl
	jr c, c_div_over
	or a
	sbc hl, bc
	jr nc, c_div_fits
	add hl, bc
	jr c_div_next
c_div_over:
	or a
	sbc hl, bc
c_div_fits:
	inc e
c_div_next:
	dec a
	jr nz, c_div_loop
	ex de, hl
	pop af
	bit 7, a
	jr z, c_div_rpos
	xor a
	sub e
	ld e, a
	sbc a, a
	sub d
	ld d, a
c_div_rpos:
	pop af
	bit 7, a
	jr z, c_div_qpos
	xor a
	sub l
	ld l, a
	sbc a, a
	sub h
	ld h, a
c_div_qpos:
	pop bc
	ret
#endasm

/*** BeginHeader c_udv */
/*** EndHeader */
#asm
; DE / HL unsigned: the quotient in HL, the remainder in DE.
c_udv::
	push bc
	ld b, h
	ld c, l
	ld hl, 0
	ld a, 16
c_udv_loop:
	ex de, hl
	add hl, hl
	ex de, hl
	adc hl, hl
	jr c, c_udv_over
	or a
	sbc hl, bc
	jr nc, c_udv_fits
	add hl, bc
	jr c_udv_next
c_udv_over:
	or a
	sbc hl, bc
c_udv_fits:
	inc e
c_udv_next:
	dec a
	jr nz, c_udv_loop
	ex de, hl
	pop bc
	ret
#endasm

/*** BeginHeader c_asl */
/*** EndHeader */
#asm
; HL = DE << HL.
c_asl::
	ld a, l
	ex de, hl
	or a
	ret z
c_asl_loop:
	add hl, hl
	dec a
	jr nz, c_asl_loop
	ret
#endasm

/*** BeginHeader c_asr */
/*** EndHeader */
#asm
; HL = DE >> HL, the sign copied in.
c_asr::
	ld a, l
	ex de, hl
	or a
	ret z
c_asr_loop:
	sra h
	rr l
	dec a
	jr nz, c_asr_loop
	ret
#endasm

/*** BeginHeader c_usr */
/*** EndHeader */
#asm
; HL = DE >> HL, zeros shifted in.
c_usr::
	ld a, l
	ex de, hl
	or a
	ret z
c_usr_loop:
	srl h
	rr l
	dec a
	jr nz, c_usr_loop
	ret
#endasm

/*** BeginHeader c_divt */
/*** EndHeader */
#asm
; HL / 2^A, truncating toward 0 (A from 0 to 15): the quotient of a signed
; int by a power of two; negated when bit 7 of B is set (a negative
; divisor). The magnitude is shifted, so that -7 / 2 gives -3.
c_divt::
	push bc
	push de
	ld c, a
	ld d, h
	bit 7, h
	jr z, c_divt_magnitude
	call c_divt_negate
c_divt_magnitude:
	ld a, c
	or a
	jr z, c_divt_sign
c_divt_shift:
	srl h
	rr l
	dec c
	jr nz, c_divt_shift
c_divt_sign:
	ld a, d
	xor b
	jp p, c_divt_done
	call c_divt_negate
c_divt_done:
	pop de
	pop bc
	ret
c_divt_negate:
	ld a, h
	cpl
	ld h, a
	ld a, l
	cpl
	ld l, a
	inc hl
	ret
#endasm


/* Integer comparisons and logic. */
/*** BeginHeader e_ */
/*** EndHeader */
#asm
; The pushed left operand == HL: 0 or 1 in HL, the zero flag to match.
e_::
	ex de, hl
	pop hl
	ex (sp), hl
	or a
	sbc hl, de
	ld hl, 0
	jr nz, e_no
	inc hl
e_no:
	ld a, h
	or l
	ret
#endasm

/*** BeginHeader n_ */
/*** EndHeader */
#asm
n_::
	ex de, hl
	pop hl
	ex (sp), hl
	or a
	sbc hl, de
	ld hl, 0
	jr z, n_no
	inc hl
n_no:
	ld a, h
	or l
	ret
#endasm

/*** BeginHeader o_ */
/*** EndHeader */
#asm
; The pushed left operand or HL.
o_::
	ex de, hl
	pop hl
	ex (sp), hl
	ld a, h
	or d
	ld h, a
	ld a, l
	or e
	ld l, a
	ret
#endasm

/*** BeginHeader x_ */
/*** EndHeader */
#asm
; The pushed left operand xor HL.
x_::
	ex de, hl
	pop hl
	ex (sp), hl
	ld a, h
	xor d
	ld h, a
	ld a, l
	xor e
	ld l, a
	ret
#endasm

/*** BeginHeader a_ */
/*** EndHeader */
#asm
; The pushed left operand and HL.
a_::
	ex de, hl
	pop hl
	ex (sp), hl
	ld a, h
	and d
	ld h, a
	ld a, l
	and e
	ld l, a
	ret
#endasm


/* Long arithmetic and logic. */
/*** BeginHeader L_add */
/*** EndHeader */
#asm
; BC:DE = the pushed left operand + BC:DE; the operand leaves the stack.
L_add::
	ld iy, 2
	add iy, sp
	ld a, e
	add a, (iy+0)
	ld e, a
	ld a, d
	adc a, (iy+1)
	ld d, a
	ld a, c
	adc a, (iy+2)
	ld c, a
	ld a, b
	adc a, (iy+3)
	ld b, a
	pop iy
	pop af
	pop af
	jp (iy)
#endasm

/*** BeginHeader L_sub */
/*** EndHeader */
#asm
L_sub::
	ld iy, 2
	add iy, sp
	ld a, (iy+0)
	sub e
	ld e, a
	ld a, (iy+1)
	sbc a, d
	ld d, a
	ld a, (iy+2)
	sbc a, c
	ld c, a
	ld a, (iy+3)
	sbc a, b
	ld b, a
	pop iy
	pop af
	pop af
	jp (iy)
#endasm

/*** BeginHeader G_mul */
/*** EndHeader */
#asm
; BC:DE = the pushed left operand * BC:DE (the low 32 bits).
G_mul::
	ld iy, 2
	add iy, sp
	exx
	ld hl, 0
	ld b, 32
	exx
	ld hl, 0
G_mul_loop:
	bit 0, e
	jr z, G_mul_skip
	ld a, l
	add a, (iy+0)
	ld l, a
	ld a, h
	adc a, (iy+1)
	ld h, a
	exx
	ld a, l
	adc a, (iy+2)
	ld l, a
	ld a, h
	adc a, (iy+3)
	ld h, a
	exx
G_mul_skip:
	or a
	ld a, (iy+0)
	rla
	ld (iy+0), a
	ld a, (iy+1)
	rla
	ld (iy+1), a
	ld a, (iy+2)
	rla
	ld (iy+2), a
	ld a, (iy+3)
	rla
	ld (iy+3), a
	srl b
	rr c
	rr d
	rr e
	exx
	dec b
	exx
	jr nz, G_mul_loop
	ex de, hl
	exx
	push hl
	exx
	pop bc
	pop iy
	pop af
	pop af
	jp (iy)
#endasm

/*** BeginHeader L_div */
/*** EndHeader */
#asm
; The pushed left operand / BC:DE, signed.
L_div::
	ld l, 1
	push ix
	ld iy, 0
	push iy
	push iy
	ld ix, 0
	add ix, sp
	bit 0, l
	jr z, L_div_go
	ld a, (ix+11)
	bit 7, a
	jr z, L_div_lpos
	xor a
	sub (ix+8)
	ld (ix+8), a
	ld a, 0
	sbc a, (ix+9)
	ld (ix+9), a
	ld a, 0
	sbc a, (ix+10)
	ld (ix+10), a
	ld a, 0
	sbc a, (ix+11)
	ld (ix+11), a
	ld a, l
	xor 0x0C
	ld l, a
L_div_lpos:
	bit 7, b
	jr z, L_div_go
	xor a
	sub e
	ld e, a
	ld a, 0
	sbc a, d
	ld d, a
	ld a, 0
	sbc a, c
	ld c, a
	ld a, 0
	sbc a, b
	ld b, a
	ld a, l
	xor 0x04
	ld l, a
L_div_go:
	ld h, 32
L_div_loop:
	or a
	ld a, (ix+8)
	rla
	ld (ix+8), a
	ld a, (ix+9)
	rla
	ld (ix+9), a
	ld a, (ix+10)
	rla
	ld (ix+10), a
	ld a, (ix+11)
	rla
	ld (ix+11), a
	ld a, (ix+0)
	rla
	ld (ix+0), a
	ld a, (ix+1)
	rla
	ld (ix+1), a
	ld a, (ix+2)
	rla
	ld (ix+2), a
	ld a, (ix+3)
	rla
	ld (ix+3), a
	jr c, L_div_sub
	ld a, (ix+0)
	sub e
	ld a, (ix+1)
	sbc a, d
	ld a, (ix+2)
	sbc a, c
	ld a, (ix+3)
	sbc a, b
	jr c, L_div_next
L_div_sub:
	ld a, (ix+0)
	sub e
	ld (ix+0), a
	ld a, (ix+1)
	sbc a, d
	ld (ix+1), a
	ld a, (ix+2)
	sbc a, c
	ld (ix+2), a
	ld a, (ix+3)
	sbc a, b
	ld (ix+3), a
	inc (ix+8)
L_div_next:
	dec h
	jr nz, L_div_loop
	bit 1, l
	jr nz, L_div_rem
	ld e, (ix+8)
	ld d, (ix+9)
	ld c, (ix+10)
	ld b, (ix+11)
	bit 2, l
	jr L_div_sign
L_div_rem:
	ld e, (ix+0)
	ld d, (ix+1)
	ld c, (ix+2)
	ld b, (ix+3)
	bit 3, l
L_div_sign:
	jr z, L_div_done
	xor a
	sub e
	ld e, a
	ld a, 0
	sbc a, d
	ld d, a
	ld a, 0
	sbc a, c
	ld c, a
	ld a, 0
	sbc a, b
	ld b, a
L_div_done:
	ld sp, ix
	pop hl
	pop hl
	pop ix
	pop iy
	pop af
	pop af
	jp (iy)
#endasm

/*** BeginHeader G_div */
/*** EndHeader */
#asm
; The pushed left operand / BC:DE, unsigned.
G_div::
	ld l, 0
	push ix
	ld iy, 0
	push iy
	push iy
	ld ix, 0
	add ix, sp
	bit 0, l
	jr z, G_div_go
	ld a, (ix+11)
	bit 7, a
	jr z, G_div_lpos
	xor a
	sub (ix+8)
	ld (ix+8), a
	ld a, 0
	sbc a, (ix+9)
	ld (ix+9), a
	ld a, 0
	sbc a, (ix+10)
	ld (ix+10), a
	ld a, 0
	sbc a, (ix+11)
	ld (ix+11), a
	ld a, l
	xor 0x0C
	ld l, a
G_div_lpos:
	bit 7, b
	jr z, G_div_go
	xor a
	sub e
	ld e, a
	ld a, 0
	sbc a, d
	ld d, a
	ld a, 0
	sbc a, c
	ld c, a
	ld a, 0
	sbc a, b
	ld b, a
	ld a, l
	xor 0x04
	ld l, a
G_div_go:
	ld h, 32
G_div_loop:
	or a
	ld a, (ix+8)
	rla
	ld (ix+8), a
	ld a, (ix+9)
	rla
	ld (ix+9), a
	ld a, (ix+10)
	rla
	ld (ix+10), a
	ld a, (ix+11)
	rla
	ld (ix+11), a
	ld a, (ix+0)
	rla
	ld (ix+0), a
	ld a, (ix+1)
	rla
	ld (ix+1), a
	ld a, (ix+2)
	rla
	ld (ix+2), a
	ld a, (ix+3)
	rla
	ld (ix+3), a
	jr c, G_div_sub
	ld a, (ix+0)
	sub e
	ld a, (ix+1)
	sbc a, d
	ld a, (ix+2)
	sbc a, c
	ld a, (ix+3)
	sbc a, b
	jr c, G_div_next
G_div_sub:
	ld a, (ix+0)
	sub e
	ld (ix+0), a
	ld a, (ix+1)
	sbc a, d
	ld (ix+1), a
	ld a, (ix+2)
	sbc a, c
	ld (ix+2), a
	ld a, (ix+3)
	sbc a, b
	ld (ix+3), a
	inc (ix+8)
G_div_next:
	dec h
	jr nz, G_div_loop
	bit 1, l
	jr nz, G_div_rem
	ld e, (ix+8)
	ld d, (ix+9)
	ld c, (ix+10)
	ld b, (ix+11)
	bit 2, l
	jr G_div_sign
G_div_rem:
	ld e, (ix+0)
	ld d, (ix+1)
	ld c, (ix+2)
	ld b, (ix+3)
	bit 3, l
G_div_sign:
	jr z, G_div_done
	xor a
	sub e
	ld e, a
	ld a, 0
	sbc a, d
	ld d, a
	ld a, 0
	sbc a, c
	ld c, a
	ld a, 0
	sbc a, b
	ld b, a
G_div_done:
	ld sp, ix
	pop hl
	pop hl
	pop ix
	pop iy
	pop af
	pop af
	jp (iy)
#endasm

/*** BeginHeader L_mod */
/*** EndHeader */
#asm
; The pushed left operand % BC:DE, signed, the remainder with the dividend's sign.
L_mod::
	ld l, 3
	push ix
	ld iy, 0
	push iy
	push iy
	ld ix, 0
	add ix, sp
	bit 0, l
	jr z, L_mod_go
	ld a, (ix+11)
	bit 7, a
	jr z, L_mod_lpos
	xor a
	sub (ix+8)
	ld (ix+8), a
	ld a, 0
	sbc a, (ix+9)
	ld (ix+9), a
	ld a, 0
	sbc a, (ix+10)
	ld (ix+10), a
	ld a, 0
	sbc a, (ix+11)
	ld (ix+11), a
	ld a, l
	xor 0x0C
	ld l, a
L_mod_lpos:
	bit 7, b
	jr z, L_mod_go
	xor a
	sub e
	ld e, a
	ld a, 0
	sbc a, d
	ld d, a
	ld a, 0
	sbc a, c
	ld c, a
	ld a, 0
	sbc a, b
	ld b, a
	ld a, l
	xor 0x04
	ld l, a
L_mod_go:
	ld h, 32
L_mod_loop:
	or a
	ld a, (ix+8)
	rla
	ld (ix+8), a
	ld a, (ix+9)
	rla
	ld (ix+9), a
	ld a, (ix+10)
	rla
	ld (ix+10), a
	ld a, (ix+11)
	rla
	ld (ix+11), a
	ld a, (ix+0)
	rla
	ld (ix+0), a
	ld a, (ix+1)
	rla
	ld (ix+1), a
	ld a, (ix+2)
	rla
	ld (ix+2), a
	ld a, (ix+3)
	rla
	ld (ix+3), a
	jr c, L_mod_sub
	ld a, (ix+0)
	sub e
	ld a, (ix+1)
	sbc a, d
	ld a, (ix+2)
	sbc a, c
	ld a, (ix+3)
	sbc a, b
	jr c, L_mod_next
L_mod_sub:
	ld a, (ix+0)
	sub e
	ld (ix+0), a
	ld a, (ix+1)
	sbc a, d
	ld (ix+1), a
	ld a, (ix+2)
	sbc a, c
	ld (ix+2), a
	ld a, (ix+3)
	sbc a, b
	ld (ix+3), a
	inc (ix+8)
L_mod_next:
	dec h
	jr nz, L_mod_loop
	bit 1, l
	jr nz, L_mod_rem
	ld e, (ix+8)
	ld d, (ix+9)
	ld c, (ix+10)
	ld b, (ix+11)
	bit 2, l
	jr L_mod_sign
L_mod_rem:
	ld e, (ix+0)
	ld d, (ix+1)
	ld c, (ix+2)
	ld b, (ix+3)
	bit 3, l
L_mod_sign:
	jr z, L_mod_done
	xor a
	sub e
	ld e, a
	ld a, 0
	sbc a, d
	ld d, a
	ld a, 0
	sbc a, c
	ld c, a
	ld a, 0
	sbc a, b
	ld b, a
L_mod_done:
	ld sp, ix
	pop hl
	pop hl
	pop ix
	pop iy
	pop af
	pop af
	jp (iy)
#endasm

/*** BeginHeader G_mod */
/*** EndHeader */
#asm
; The pushed left operand % BC:DE, unsigned.
G_mod::
	ld l, 2
	push ix
	ld iy, 0
	push iy
	push iy
	ld ix, 0
	add ix, sp
	bit 0, l
	jr z, G_mod_go
	ld a, (ix+11)
	bit 7, a
	jr z, G_mod_lpos
	xor a
	sub (ix+8)
	ld (ix+8), a
	ld a, 0
	sbc a, (ix+9)
	ld (ix+9), a
	ld a, 0
	sbc a, (ix+10)
	ld (ix+10), a
	ld a, 0
	sbc a, (ix+11)
	ld (ix+11), a
	ld a, l
	xor 0x0C
	ld l, a
G_mod_lpos:
	bit 7, b
	jr z, G_mod_go
	xor a
	sub e
	ld e, a
	ld a, 0
	sbc a, d
	ld d, a
	ld a, 0
	sbc a, c
	ld c, a
	ld a, 0
	sbc a, b
	ld b, a
	ld a, l
	xor 0x04
	ld l, a
G_mod_go:
	ld h, 32
G_mod_loop:
	or a
	ld a, (ix+8)
	rla
	ld (ix+8), a
	ld a, (ix+9)
	rla
	ld (ix+9), a
	ld a, (ix+10)
	rla
	ld (ix+10), a
	ld a, (ix+11)
	rla
	ld (ix+11), a
	ld a, (ix+0)
	rla
	ld (ix+0), a
	ld a, (ix+1)
	rla
	ld (ix+1), a
	ld a, (ix+2)
	rla
	ld (ix+2), a
	ld a, (ix+3)
	rla
	ld (ix+3), a
	jr c, G_mod_sub
	ld a, (ix+0)
	sub e
	ld a, (ix+1)
	sbc a, d
	ld a, (ix+2)
	sbc a, c
	ld a, (ix+3)
	sbc a, b
	jr c, G_mod_next
G_mod_sub:
	ld a, (ix+0)
	sub e
	ld (ix+0), a
	ld a, (ix+1)
	sbc a, d
	ld (ix+1), a
	ld a, (ix+2)
	sbc a, c
	ld (ix+2), a
	ld a, (ix+3)
	sbc a, b
	ld (ix+3), a
	inc (ix+8)
G_mod_next:
	dec h
	jr nz, G_mod_loop
	bit 1, l
	jr nz, G_mod_rem
	ld e, (ix+8)
	ld d, (ix+9)
	ld c, (ix+10)
	ld b, (ix+11)
	bit 2, l
	jr G_mod_sign
G_mod_rem:
	ld e, (ix+0)
	ld d, (ix+1)
	ld c, (ix+2)
	ld b, (ix+3)
	bit 3, l
G_mod_sign:
	jr z, G_mod_done
	xor a
	sub e
	ld e, a
	ld a, 0
	sbc a, d
	ld d, a
	ld a, 0
	sbc a, c
	ld c, a
	ld a, 0
	sbc a, b
	ld b, a
G_mod_done:
	ld sp, ix
	pop hl
	pop hl
	pop ix
	pop iy
	pop af
	pop af
	jp (iy)
#endasm

/*** BeginHeader L_asl */
/*** EndHeader */
#asm
; BC:DE = the pushed left operand << E.
L_asl::
	ld iy, 2
	add iy, sp
	ld a, e
	ld e, (iy+0)
	ld d, (iy+1)
	ld c, (iy+2)
	ld b, (iy+3)
	or a
	jr z, L_asl_done
L_asl_loop:
	sla e
	rl d
	rl c
	rl b
	dec a
	jr nz, L_asl_loop
L_asl_done:
	pop iy
	pop af
	pop af
	jp (iy)
#endasm

/*** BeginHeader L_asr */
/*** EndHeader */
#asm
; BC:DE = the pushed left operand >> E, the sign copied in.
L_asr::
	ld iy, 2
	add iy, sp
	ld a, e
	ld e, (iy+0)
	ld d, (iy+1)
	ld c, (iy+2)
	ld b, (iy+3)
	or a
	jr z, L_asr_done
L_asr_loop:
	sra b
	rr c
	rr d
	rr e
	dec a
	jr nz, L_asr_loop
L_asr_done:
	pop iy
	pop af
	pop af
	jp (iy)
#endasm

/*** BeginHeader G_asr */
/*** EndHeader */
#asm
; BC:DE = the pushed left operand >> E, zeros shifted in.
G_asr::
	ld iy, 2
	add iy, sp
	ld a, e
	ld e, (iy+0)
	ld d, (iy+1)
	ld c, (iy+2)
	ld b, (iy+3)
	or a
	jr z, G_asr_done
G_asr_loop:
	srl b
	rr c
	rr d
	rr e
	dec a
	jr nz, G_asr_loop
G_asr_done:
	pop iy
	pop af
	pop af
	jp (iy)
#endasm

/*** BeginHeader L_or */
/*** EndHeader */
#asm
L_or::
	ld iy, 2
	add iy, sp
	ld a, e
	or (iy+0)
	ld e, a
	ld a, d
	or (iy+1)
	ld d, a
	ld a, c
	or (iy+2)
	ld c, a
	ld a, b
	or (iy+3)
	ld b, a
	pop iy
	pop af
	pop af
	jp (iy)
#endasm

/*** BeginHeader L_xor */
/*** EndHeader */
#asm
L_xor::
	ld iy, 2
	add iy, sp
	ld a, e
	xor (iy+0)
	ld e, a
	ld a, d
	xor (iy+1)
	ld d, a
	ld a, c
	xor (iy+2)
	ld c, a
	ld a, b
	xor (iy+3)
	ld b, a
	pop iy
	pop af
	pop af
	jp (iy)
#endasm

/*** BeginHeader L_and */
/*** EndHeader */
#asm
L_and::
	ld iy, 2
	add iy, sp
	ld a, e
	and (iy+0)
	ld e, a
	ld a, d
	and (iy+1)
	ld d, a
	ld a, c
	and (iy+2)
	ld c, a
	ld a, b
	and (iy+3)
	ld b, a
	pop iy
	pop af
	pop af
	jp (iy)
#endasm


/* Long comparisons. */
/*** BeginHeader eq_4 */
/*** EndHeader */
#asm
; The pushed left operand == BC:DE: 0 or 1 in HL, the zero flag to match.
eq_4::
	ld iy, 2
	add iy, sp
	ld a, (iy+0)
	xor e
	ld l, a
	ld a, (iy+1)
	xor d
	or l
	ld l, a
	ld a, (iy+2)
	xor c
	or l
	ld l, a
	ld a, (iy+3)
	xor b
	or l
	ld hl, 0
	jr nz, eq_4_no
	inc hl
eq_4_no:
	pop iy
	pop af
	pop af
	ld a, h
	or l
	jp (iy)
#endasm

/*** BeginHeader neq_4 */
/*** EndHeader */
#asm
neq_4::
	ld iy, 2
	add iy, sp
	ld a, (iy+0)
	xor e
	ld l, a
	ld a, (iy+1)
	xor d
	or l
	ld l, a
	ld a, (iy+2)
	xor c
	or l
	ld l, a
	ld a, (iy+3)
	xor b
	or l
	ld hl, 0
	jr z, neq_4_no
	inc hl
neq_4_no:
	pop iy
	pop af
	pop af
	ld a, h
	or l
	jp (iy)
#endasm

/*** BeginHeader cl_lt */
/*** EndHeader */
#asm
; The pushed left operand < BC:DE, signed: 0 or 1 in HL, the zero flag to match.
cl_lt::
	ld iy, 2
	add iy, sp
	ld a, b
	xor 0x80
	ld b, a
	ld a, (iy+3)
	xor 0x80
	ld h, a
	ld a, (iy+0)
	sub e
	ld a, (iy+1)
	sbc a, d
	ld a, (iy+2)
	sbc a, c
	ld a, h
	sbc a, b
	ld hl, 0
	adc hl, hl
	pop iy
	pop af
	pop af
	ld a, h
	or l
	jp (iy)
#endasm

/*** BeginHeader cl_le */
/*** EndHeader */
#asm
cl_le::
	ld iy, 2
	add iy, sp
	ld a, b
	xor 0x80
	ld b, a
	ld a, (iy+3)
	xor 0x80
	ld h, a
	ld a, e
	sub (iy+0)
	ld a, d
	sbc a, (iy+1)
	ld a, c
	sbc a, (iy+2)
	ld a, b
	sbc a, h
	ccf
	ld hl, 0
	adc hl, hl
	pop iy
	pop af
	pop af
	ld a, h
	or l
	jp (iy)
#endasm

/*** BeginHeader cl_gt */
/*** EndHeader */
#asm
cl_gt::
	ld iy, 2
	add iy, sp
	ld a, b
	xor 0x80
	ld b, a
	ld a, (iy+3)
	xor 0x80
	ld h, a
	ld a, e
	sub (iy+0)
	ld a, d
	sbc a, (iy+1)
	ld a, c
	sbc a, (iy+2)
	ld a, b
	sbc a, h
	ld hl, 0
	adc hl, hl
	pop iy
	pop af
	pop af
	ld a, h
	or l
	jp (iy)
#endasm

/*** BeginHeader cl_ge */
/*** EndHeader */
#asm
cl_ge::
	ld iy, 2
	add iy, sp
	ld a, b
	xor 0x80
	ld b, a
	ld a, (iy+3)
	xor 0x80
	ld h, a
	ld a, (iy+0)
	sub e
	ld a, (iy+1)
	sbc a, d
	ld a, (iy+2)
	sbc a, c
	ld a, h
	sbc a, b
	ccf
	ld hl, 0
	adc hl, hl
	pop iy
	pop af
	pop af
	ld a, h
	or l
	jp (iy)
#endasm

/*** BeginHeader cg_lt */
/*** EndHeader */
#asm
; The pushed left operand < BC:DE, unsigned: 0 or 1 in HL, the zero flag to match.
cg_lt::
	ld iy, 2
	add iy, sp
	ld h, (iy+3)
	ld a, (iy+0)
	sub e
	ld a, (iy+1)
	sbc a, d
	ld a, (iy+2)
	sbc a, c
	ld a, h
	sbc a, b
	ld hl, 0
	adc hl, hl
	pop iy
	pop af
	pop af
	ld a, h
	or l
	jp (iy)
#endasm

/*** BeginHeader cg_le */
/*** EndHeader */
#asm
cg_le::
	ld iy, 2
	add iy, sp
	ld h, (iy+3)
	ld a, e
	sub (iy+0)
	ld a, d
	sbc a, (iy+1)
	ld a, c
	sbc a, (iy+2)
	ld a, b
	sbc a, h
	ccf
	ld hl, 0
	adc hl, hl
	pop iy
	pop af
	pop af
	ld a, h
	or l
	jp (iy)
#endasm

/*** BeginHeader cg_gt */
/*** EndHeader */
#asm
cg_gt::
	ld iy, 2
	add iy, sp
	ld h, (iy+3)
	ld a, e
	sub (iy+0)
	ld a, d
	sbc a, (iy+1)
	ld a, c
	sbc a, (iy+2)
	ld a, b
	sbc a, h
	ld hl, 0
	adc hl, hl
	pop iy
	pop af
	pop af
	ld a, h
	or l
	jp (iy)
#endasm

/*** BeginHeader cg_ge */
/*** EndHeader */
#asm
cg_ge::
	ld iy, 2
	add iy, sp
	ld h, (iy+3)
	ld a, (iy+0)
	sub e
	ld a, (iy+1)
	sbc a, d
	ld a, (iy+2)
	sbc a, c
	ld a, h
	sbc a, b
	ccf
	ld hl, 0
	adc hl, hl
	pop iy
	pop af
	pop af
	ld a, h
	or l
	jp (iy)
#endasm


/* Floating point: IEEE single precision, rounded to nearest (ties to even),
 * subnormals kept; every operation on a NaN gives the quiet NaN 0x7FC00000.
 * One module holds all of it: the operations work on bit patterns in
 * unsigned longs (C below), and each run-time routine is a small wrapper that
 * moves its operands into fp_x and fp_y and its result to where the compiled
 * code expects it. */
/*** BeginHeader F_add, F_sub, F_mul, F_div, cf_eq, cf_ne, cf_lt, cf_le, cf_gt, cf_ge,
     C__F, I__F, U__F, L__F, G__F, F__C, F__I, F__U, F__L, F__G,
     Hc_Bf, Hi_Bf, Hu_Bf, Bl_Bf, Bg_Bf, Bf_Hc, Bf_Hi, Bf_Hu, Bf_Bl, Bf_Bg,
     F_neg, F_not, flt_0 */
/*** EndHeader */
unsigned long fp_x, fp_y, fp_r;  /* the operands and a result, as bits */
int fp_sign, fp_exp;             /* what fp_unpack found */

useix unsigned long fp_signbit(int sign)
{
	if (sign)
		return 0x80000000L;
	return 0;
}

useix int fp_is_nan(unsigned long bits)
{
	return (bits & 0x7FFFFFFFL) > 0x7F800000L;
}

useix int fp_is_inf(unsigned long bits)
{
	return (bits & 0x7FFFFFFFL) == 0x7F800000L;
}

/* The mantissa of a finite float with its leading 1 at bit 26 (three bits
 * below the last one for rounding), 0 for a zero; the sign and the biased
 * exponent go to fp_sign and fp_exp. A subnormal is normalised: its
 * exponent goes below 1. */
useix unsigned long fp_unpack(unsigned long bits)
{
	unsigned long m;
	fp_sign = 0;
	if (bits & 0x80000000L)
		fp_sign = 1;
	fp_exp = (int)(bits >> 23) & 0xFF;
	m = bits & 0x7FFFFFL;
	if (fp_exp == 0) {
		fp_exp = 1;
		if (m == 0)
			return 0;
		while (m < 0x800000L) {
			m <<= 1;
			fp_exp--;
		}
	} else
		m |= 0x800000L;
	return m << 3;
}

/* m shifted right by n; any 1 shifted out sets bit 0 (the sticky bit). */
useix unsigned long fp_shift_right(unsigned long m, int n)
{
	int lost;
	if (n > 31) {
		if (m)
			return 1;
		return 0;
	}
	lost = 0;
	while (n > 0) {
		if (m & 1)
			lost = 1;
		m >>= 1;
		n--;
	}
	if (lost)
		m |= 1;
	return m;
}

/* The float of sign, biased exponent and mantissa m, whose value is
 * m * 2 ** (exp - 153): normalised, rounded to nearest even, to infinity
 * when too large and to a subnormal or zero when too small. */
useix unsigned long fp_pack(int sign, int exp, unsigned long m)
{
	int low;
	if (m == 0)
		return fp_signbit(sign);
	while (m >= 0x8000000L) {
		m = fp_shift_right(m, 1);
		exp++;
	}
	while (m < 0x4000000L) {
		m <<= 1;
		exp--;
	}
	if (exp >= 255)
		return fp_signbit(sign) | 0x7F800000L;
	if (exp <= 0) {
		m = fp_shift_right(m, 1 - exp);
		exp = 0;
	}
	low = (int)m & 7;
	m >>= 3;
	if (low > 4 || (low == 4 && (m & 1)))
		m++;
	/* The leading 1 adds one to the exponent field; a carry out of the
	 * rounding moves on to the next exponent by itself. */
	if (exp > 0)
		m += (unsigned long)(exp - 1) << 23;
	return fp_signbit(sign) | m;
}

useix unsigned long fp_add_bits(unsigned long a, unsigned long b)
{
	unsigned long ma, mb, t;
	int sa, ea, sb, eb;
	if ((a & 0x7FFFFFFFL) < (b & 0x7FFFFFFFL)) {
		t = a;
		a = b;
		b = t;
	}
	/* |a| >= |b| from here on. */
	if (fp_is_nan(a))
		return 0x7FC00000L;
	if (fp_is_inf(a)) {
		if (fp_is_inf(b) && ((a ^ b) & 0x80000000L))
			return 0x7FC00000L;
		return a;
	}
	ma = fp_unpack(a);
	sa = fp_sign;
	ea = fp_exp;
	mb = fp_unpack(b);
	sb = fp_sign;
	eb = fp_exp;
	mb = fp_shift_right(mb, ea - eb);
	if (sa == sb)
		ma += mb;
	else {
		ma -= mb;
		if (ma == 0)
			return 0;
	}
	return fp_pack(sa, ea, ma);
}

useix unsigned long fp_mul_bits(unsigned long a, unsigned long b)
{
	unsigned long ma, mb, ah, al, bh, bl, mid, lo, hi;
	int sign, ea, eb;
	sign = 0;
	if ((a ^ b) & 0x80000000L)
		sign = 1;
	if (fp_is_nan(a) || fp_is_nan(b))
		return 0x7FC00000L;
	if (fp_is_inf(a) || fp_is_inf(b)) {
		if ((a & 0x7FFFFFFFL) == 0 || (b & 0x7FFFFFFFL) == 0)
			return 0x7FC00000L;
		return fp_signbit(sign) | 0x7F800000L;
	}
	ma = fp_unpack(a) >> 3;
	ea = fp_exp;
	mb = fp_unpack(b) >> 3;
	eb = fp_exp;
	if (ma == 0 || mb == 0)
		return fp_signbit(sign);
	/* The 48-bit product of the two 24-bit mantissas, in 12-bit halves. */
	ah = ma >> 12;
	al = ma & 0xFFF;
	bh = mb >> 12;
	bl = mb & 0xFFF;
	mid = ah * bl + al * bh;
	lo = al * bl + ((mid & 0xFFF) << 12);
	hi = ah * bh + (mid >> 12) + (lo >> 24);
	lo &= 0xFFFFFFL;
	hi = hi << 3 | lo >> 21;
	if (lo & 0x1FFFFFL)
		hi |= 1;
	return fp_pack(sign, ea + eb - 126, hi);
}

useix unsigned long fp_div_bits(unsigned long a, unsigned long b)
{
	unsigned long ma, mb, q;
	int sign, ea, eb, i;
	sign = 0;
	if ((a ^ b) & 0x80000000L)
		sign = 1;
	if (fp_is_nan(a) || fp_is_nan(b))
		return 0x7FC00000L;
	if (fp_is_inf(a)) {
		if (fp_is_inf(b))
			return 0x7FC00000L;
		return fp_signbit(sign) | 0x7F800000L;
	}
	if (fp_is_inf(b))
		return fp_signbit(sign);
	ma = fp_unpack(a) >> 3;
	ea = fp_exp;
	mb = fp_unpack(b) >> 3;
	eb = fp_exp;
	if (mb == 0) {
		if (ma == 0)
			return 0x7FC00000L;
		return fp_signbit(sign) | 0x7F800000L;
	}
	if (ma == 0)
		return fp_signbit(sign);
	q = 0;
	for (i = 0; i < 27; i++) {
		q <<= 1;
		if (ma >= mb) {
			ma -= mb;
			q |= 1;
		}
		ma <<= 1;
	}
	if (ma)
		q |= 1;
	return fp_pack(sign, ea - eb + 127, q);
}

/* An unsigned long that orders like the float (zeros apart). */
useix unsigned long fp_key(unsigned long bits)
{
	if (bits & 0x80000000L)
		return ~bits;
	return bits | 0x80000000L;
}

/* -1, 0 or 1 as fp_x is below, equal to or above fp_y; 2 when either is
 * not a number. */
useix int fp_compare()
{
	unsigned long a, b;
	if (fp_is_nan(fp_x) || fp_is_nan(fp_y))
		return 2;
	if (((fp_x | fp_y) & 0x7FFFFFFFL) == 0)
		return 0;
	a = fp_key(fp_x);
	b = fp_key(fp_y);
	if (a < b)
		return -1;
	if (a > b)
		return 1;
	return 0;
}

useix unsigned long fp_add() { return fp_add_bits(fp_x, fp_y); }
useix unsigned long fp_sub() { return fp_add_bits(fp_x, fp_y ^ 0x80000000L); }
useix unsigned long fp_mul() { return fp_mul_bits(fp_x, fp_y); }
useix unsigned long fp_div() { return fp_div_bits(fp_x, fp_y); }
useix int fp_eq() { return fp_compare() == 0; }
useix int fp_ne() { return fp_compare() != 0; }
useix int fp_lt() { return fp_compare() == -1; }
useix int fp_le() { int c; c = fp_compare(); return c == -1 || c == 0; }
useix int fp_gt() { return fp_compare() == 1; }
useix int fp_ge() { int c; c = fp_compare(); return c == 1 || c == 0; }

/* The float nearest to fp_x, read as a long or an unsigned long. */
useix unsigned long fp_of_long()
{
	if (fp_x & 0x80000000L)
		return fp_pack(1, 153, 0 - fp_x);
	return fp_pack(0, 153, fp_x);
}

useix unsigned long fp_of_unsigned_long()
{
	return fp_pack(0, 153, fp_x);
}

/* The float fp_x truncated toward zero, as a long (its low bits when out
 * of range; 0 for a NaN or an infinity). */
useix unsigned long fp_to_long()
{
	unsigned long m;
	int exp;
	if ((fp_x & 0x7F800000L) == 0x7F800000L)
		return 0;
	m = fp_unpack(fp_x) >> 3;
	exp = fp_exp;
	if (exp < 127)
		return 0;
	if (exp >= 150) {
		if (exp - 150 > 31)
			m = 0;
		else
			m <<= exp - 150;
	} else
		m >>= 150 - exp;
	if (fp_sign)
		m = 0 - m;
	return m;
}

#asm
; fp_y = BC:DE, fp_x = the 4 bytes the caller pushed before its call.
fp_operands:
	ld (fp_y), de
	ld (fp_y+2), bc
	ld hl, 4
	add hl, sp
	ld de, fp_x
	ld bc, 4
	ldir
	ret

; The arithmetic: the pushed left operand with BC:DE, the result in BC:DE;
; the caller takes the operand off the stack.
F_add::
	call fp_operands
	call fp_add
	ret
F_sub::
	call fp_operands
	call fp_sub
	ret
F_mul::
	call fp_operands
	call fp_mul
	ret
F_div::
	call fp_operands
	call fp_div
	ret

; The comparisons: the pushed left operand against BC:DE; 0 or 1 in HL with
; the zero flag to match, the operand taken off the stack.
cf_eq::
	call fp_operands
	call fp_eq
	jr fp_truth
cf_ne::
	call fp_operands
	call fp_ne
	jr fp_truth
cf_lt::
	call fp_operands
	call fp_lt
	jr fp_truth
cf_le::
	call fp_operands
	call fp_le
	jr fp_truth
cf_gt::
	call fp_operands
	call fp_gt
	jr fp_truth
cf_ge::
	call fp_operands
	call fp_ge
fp_truth:
	pop iy
	pop af
	pop af
	ld a, h
	or l
	jp (iy)

; Conversions in registers: HL or BC:DE in, HL or BC:DE out.
Hc_Bf::
	ld h, 0
Hu_Bf::
	ld (fp_x), hl
	ld hl, 0
	ld (fp_x+2), hl
	call fp_of_long
	ret
Hi_Bf::
	ld (fp_x), hl
	ld a, h
	rla
	sbc a, a
	ld h, a
	ld l, a
	ld (fp_x+2), hl
	call fp_of_long
	ret
Bl_Bf::
	ld (fp_x), de
	ld (fp_x+2), bc
	call fp_of_long
	ret
Bg_Bf::
	ld (fp_x), de
	ld (fp_x+2), bc
	call fp_of_unsigned_long
	ret
Bf_Bl::
Bf_Bg::
	ld (fp_x), de
	ld (fp_x+2), bc
	call fp_to_long
	ret
Bf_Hi::
Bf_Hu::
	call Bf_Bl
	ex de, hl
	ret
Bf_Hc::
	call Bf_Bl
	ex de, hl
	ld h, 0
	ret

; Conversions of the value pushed before the call, in place: the slot is
; resized to the new type's size; every register is kept.
C__F::
	call fp_keep
	ld h, 0
	jr fp_stack_unsigned
U__F::
	call fp_keep
fp_stack_unsigned:
	ld (fp_x), hl
	ld hl, 0
	ld (fp_x+2), hl
	call fp_of_long
	jr fp_stack_grow
I__F::
	call fp_keep
	ld (fp_x), hl
	ld a, h
	rla
	sbc a, a
	ld h, a
	ld l, a
	ld (fp_x+2), hl
	call fp_of_long
	jr fp_stack_grow
L__F::
	call fp_keep
	call fp_stack_long
	call fp_of_long
	jr fp_stack_same
G__F::
	call fp_keep
	call fp_stack_long
	call fp_of_unsigned_long
	jr fp_stack_same
F__L::
F__G::
	call fp_keep
	call fp_stack_long
	call fp_to_long
	jr fp_stack_same
F__C::
	call fp_keep
	call fp_stack_long
	call fp_to_long
	ld d, 0
	jr fp_stack_shrink
F__I::
F__U::
	call fp_keep
	call fp_stack_long
	call fp_to_long
	jr fp_stack_shrink

; Saves AF, BC, DE and HL under the caller's return address (the routine's
; own return address stays on top for the conversion's tail) and loads HL
; with the low word of the pushed value.
fp_keep:
	ex (sp), hl
	push de
	push bc
	push af
	push hl
	ld hl, 12
	add hl, sp
	ld a, (hl)
	inc hl
	ld h, (hl)
	ld l, a
	ret

; fp_x = the 4-byte value pushed before the conversion's call.
fp_stack_long:
	ld hl, 12
	add hl, sp
	ld de, fp_x
	ld bc, 4
	ldir
	ret

; The tails: BC:DE holds the result; the registers come back, the slot of
; the pushed value takes the result and the routine returns.
fp_stack_grow:
	ld (fp_r), de
	ld (fp_r+2), bc
	pop af
	pop bc
	pop de
	pop hl
	pop iy
	inc sp
	inc sp
	jr fp_stack_push4
fp_stack_same:
	ld (fp_r), de
	ld (fp_r+2), bc
	pop af
	pop bc
	pop de
	pop hl
	pop iy
	inc sp
	inc sp
	inc sp
	inc sp
fp_stack_push4:
	exx
	ld hl, (fp_r+2)
	push hl
	ld hl, (fp_r)
	push hl
	exx
	jp (iy)
fp_stack_shrink:
	ld (fp_r), de
	pop af
	pop bc
	pop de
	pop hl
	pop iy
	inc sp
	inc sp
	inc sp
	inc sp
	exx
	ld hl, (fp_r)
	push hl
	exx
	jp (iy)

; The sign of BC:DE turned over.
F_neg::
	ld a, b
	xor 0x80
	ld b, a
	ret

; HL = 1 when BC:DE is a zero of either sign, else 0; the zero flag to match.
F_not::
	call flt_0
	ld hl, 0
	jr nz, fp_not_done
	inc hl
fp_not_done:
	ld a, h
	or l
	ret

; The zero flag set when BC:DE is a zero of either sign.
flt_0::
	ld a, b
	and 0x7F
	or c
	or d
	or e
	ret
#endasm

/*** BeginHeader swap4_ */
/*** EndHeader */
#asm
; Exchanges BC:DE with the 4 bytes pushed before the call.
swap4_::
	pop iy
	exx
	pop de
	pop bc
	exx
	push bc
	push de
	exx
	push bc
	push de
	exx
	pop de
	pop bc
	jp (iy)
#endasm


/* Conversions of a value on the stack. */
/*** BeginHeader C__L */
/*** EndHeader */
#asm
; A value pushed before the call becomes 4 bytes wide (a char: 0 above its byte).
C__L::
	ex af, af'
	exx
	pop iy
	pop hl
	ld h, 0
	ld de, 0
	push de
	push hl
	exx
	ex af, af'
	jp (iy)
#endasm

/*** BeginHeader C__G */
/*** EndHeader */
#asm
C__G::
	ex af, af'
	exx
	pop iy
	pop hl
	ld h, 0
	ld de, 0
	push de
	push hl
	exx
	ex af, af'
	jp (iy)
#endasm

/*** BeginHeader I__L */
/*** EndHeader */
#asm
I__L::
	ex af, af'
	exx
	pop iy
	pop hl
	ld a, h
	rla
	sbc a, a
	ld d, a
	ld e, a
	push de
	push hl
	exx
	ex af, af'
	jp (iy)
#endasm

/*** BeginHeader I__G */
/*** EndHeader */
#asm
I__G::
	ex af, af'
	exx
	pop iy
	pop hl
	ld de, 0
	push de
	push hl
	exx
	ex af, af'
	jp (iy)
#endasm

/*** BeginHeader U__L */
/*** EndHeader */
#asm
U__L::
	ex af, af'
	exx
	pop iy
	pop hl
	ld de, 0
	push de
	push hl
	exx
	ex af, af'
	jp (iy)
#endasm

/*** BeginHeader U__G */
/*** EndHeader */
#asm
U__G::
	ex af, af'
	exx
	pop iy
	pop hl
	ld de, 0
	push de
	push hl
	exx
	ex af, af'
	jp (iy)
#endasm

/*** BeginHeader L__C */
/*** EndHeader */
#asm
; A 4-byte value pushed before the call keeps its low word (a char its low byte).
L__C::
	exx
	pop iy
	pop hl
	pop de
	ld h, 0
	push hl
	exx
	jp (iy)
#endasm

/*** BeginHeader L__I */
/*** EndHeader */
#asm
L__I::
	exx
	pop iy
	pop hl
	pop de
	push hl
	exx
	jp (iy)
#endasm

/*** BeginHeader L__U */
/*** EndHeader */
#asm
L__U::
	exx
	pop iy
	pop hl
	pop de
	push hl
	exx
	jp (iy)
#endasm

/*** BeginHeader G__C */
/*** EndHeader */
#asm
G__C::
	exx
	pop iy
	pop hl
	pop de
	ld h, 0
	push hl
	exx
	jp (iy)
#endasm

/*** BeginHeader G__I */
/*** EndHeader */
#asm
G__I::
	exx
	pop iy
	pop hl
	pop de
	push hl
	exx
	jp (iy)
#endasm

/*** BeginHeader G__U */
/*** EndHeader */
#asm
G__U::
	exx
	pop iy
	pop hl
	pop de
	push hl
	exx
	jp (iy)
#endasm



/* Conversions of a value in registers. */
/*** BeginHeader Hc_Bl */
/*** EndHeader */
#asm
; The char in L becomes a 4-byte value in BC:DE.
Hc_Bl::
	ld e, l
	ld d, 0
	ld bc, 0
	ret
#endasm

/*** BeginHeader Hc_Bg */
/*** EndHeader */
#asm
Hc_Bg::
	ld e, l
	ld d, 0
	ld bc, 0
	ret
#endasm

/*** BeginHeader Hi_Bl */
/*** EndHeader */
#asm
; The int in HL becomes a long in BC:DE, its sign extended.
Hi_Bl::
	ex de, hl
	ld a, d
	rla
	sbc a, a
	ld b, a
	ld c, a
	ret
#endasm

/*** BeginHeader Hi_Bg */
/*** EndHeader */
#asm
Hi_Bg::
	ex de, hl
	ld bc, 0
	ret
#endasm

/*** BeginHeader Hu_Bl */
/*** EndHeader */
#asm
Hu_Bl::
	ex de, hl
	ld bc, 0
	ret
#endasm

/*** BeginHeader Hu_Bg */
/*** EndHeader */
#asm
Hu_Bg::
	ex de, hl
	ld bc, 0
	ret
#endasm



/* Unary operators. */
/*** BeginHeader c_neg */
/*** EndHeader */
#asm
c_neg::
	xor a
	sub l
	ld l, a
	sbc a, a
	sub h
	ld h, a
	ret
#endasm

/*** BeginHeader c_not */
/*** EndHeader */
#asm
; HL = !HL, the zero flag to match.
c_not::
	ld a, h
	or l
	ld hl, 0
	jr nz, c_not_done
	inc hl
c_not_done:
	ld a, h
	or l
	ret
#endasm

/*** BeginHeader c_com */
/*** EndHeader */
#asm
c_com::
	ld a, h
	cpl
	ld h, a
	ld a, l
	cpl
	ld l, a
	ret
#endasm

/*** BeginHeader L_neg */
/*** EndHeader */
#asm
L_neg::
	xor a
	sub e
	ld e, a
	ld a, 0
	sbc a, d
	ld d, a
	ld a, 0
	sbc a, c
	ld c, a
	ld a, 0
	sbc a, b
	ld b, a
	ret
#endasm

/*** BeginHeader L_com */
/*** EndHeader */
#asm
L_com::
	ld a, e
	cpl
	ld e, a
	ld a, d
	cpl
	ld d, a
	ld a, c
	cpl
	ld c, a
	ld a, b
	cpl
	ld b, a
	ret
#endasm

/*** BeginHeader L_not */
/*** EndHeader */
#asm
; HL = !BC:DE, the zero flag to match.
L_not::
	ld a, b
	or c
	or d
	or e
	ld hl, 0
	jr nz, L_not_done
	inc hl
L_not_done:
	ld a, h
	or l
	ret
#endasm



/* Loads and stores of four bytes. */
/*** BeginHeader llong_ */
/*** EndHeader */
#asm
; BC:DE = the 4 bytes at HL.
llong_::
	ld e, (hl)
	inc hl
	ld d, (hl)
	inc hl
	ld c, (hl)
	inc hl
	ld b, (hl)
	dec hl
	dec hl
	dec hl
	ret
#endasm

/*** BeginHeader llong_s */
/*** EndHeader */
#asm
; BC:DE = the 4 bytes at HL.
llong_s::
	ld e, (hl)
	inc hl
	ld d, (hl)
	inc hl
	ld c, (hl)
	inc hl
	ld b, (hl)
	dec hl
	dec hl
	dec hl
	ret
#endasm

/*** BeginHeader slong_ */
/*** EndHeader */
#asm
; The 4 bytes at HL = BC:DE.
slong_::
	ld (hl), e
	inc hl
	ld (hl), d
	inc hl
	ld (hl), c
	inc hl
	ld (hl), b
	dec hl
	dec hl
	dec hl
	ret
#endasm

/*** BeginHeader slong_s */
/*** EndHeader */
#asm
; The 4 bytes at HL = BC:DE.
slong_s::
	ld (hl), e
	inc hl
	ld (hl), d
	inc hl
	ld (hl), c
	inc hl
	ld (hl), b
	dec hl
	dec hl
	dec hl
	ret
#endasm

/*** BeginHeader slong_ss */
/*** EndHeader */
#asm
; The 4 bytes at HL = BC:DE.
slong_ss::
	ld (hl), e
	inc hl
	ld (hl), d
	inc hl
	ld (hl), c
	inc hl
	ld (hl), b
	dec hl
	dec hl
	dec hl
	ret
#endasm

/*** BeginHeader st4_ */
/*** EndHeader */
#asm
; The 4 bytes behind the call are stored at HL; the return skips them.
st4_::
	pop iy
	push hl
	ld a, (iy+0)
	ld (hl), a
	inc hl
	ld a, (iy+1)
	ld (hl), a
	inc hl
	ld a, (iy+2)
	ld (hl), a
	inc hl
	ld a, (iy+3)
	ld (hl), a
	pop hl
	inc iy
	inc iy
	inc iy
	inc iy
	jp (iy)
#endasm

/*** BeginHeader st4_s */
/*** EndHeader */
#if TARGETCPU == Z180
#asm
; As st4_, with interrupts held off while the 4 bytes change.
st4_s::
	pop iy
	push hl
	ld a, i
	push af
	di
	ld a, (iy+0)
	ld (hl), a
	inc hl
	ld a, (iy+1)
	ld (hl), a
	inc hl
	ld a, (iy+2)
	ld (hl), a
	inc hl
	ld a, (iy+3)
	ld (hl), a
	pop af
	jp po, st4_sdi
	ei
st4_sdi:
	pop hl
	inc iy
	inc iy
	inc iy
	inc iy
	jp (iy)
#endasm
#else
#asm
; The Tarvex holds interrupts off through its priority stack: ipset 3
; keeps the priority there and ipres brings it back.
st4_s::
	pop iy
	push hl
	ipset 3
	ld a, (iy+0)
	ld (hl), a
	inc hl
	ld a, (iy+1)
	ld (hl), a
	inc hl
	ld a, (iy+2)
	ld (hl), a
	inc hl
	ld a, (iy+3)
	ld (hl), a
	ipres
	pop hl
	inc iy
	inc iy
	inc iy
	inc iy
	jp (iy)
#endasm
#endif

/*** BeginHeader st4_ss */
/*** EndHeader */
#if TARGETCPU == Z180
#asm
; As st4_, with interrupts held off while the 4 bytes change.
st4_ss::
	pop iy
	push hl
	ld a, i
	push af
	di
	ld a, (iy+0)
	ld (hl), a
	inc hl
	ld a, (iy+1)
	ld (hl), a
	inc hl
	ld a, (iy+2)
	ld (hl), a
	inc hl
	ld a, (iy+3)
	ld (hl), a
	pop af
	jp po, st4_ssdi
	ei
st4_ssdi:
	pop hl
	inc iy
	inc iy
	inc iy
	inc iy
	jp (iy)
#endasm
#else
#asm
; The Tarvex holds interrupts off through its priority stack: ipset 3
; keeps the priority there and ipres brings it back.
st4_ss::
	pop iy
	push hl
	ipset 3
	ld a, (iy+0)
	ld (hl), a
	inc hl
	ld a, (iy+1)
	ld (hl), a
	inc hl
	ld a, (iy+2)
	ld (hl), a
	inc hl
	ld a, (iy+3)
	ld (hl), a
	ipres
	pop hl
	inc iy
	inc iy
	inc iy
	inc iy
	jp (iy)
#endasm
#endif


/* Block moves. */
/*** BeginHeader doldir_s */
/*** EndHeader */
#asm
doldir_s::
	ld a, b
	or c
	ret z
	ldir
	ret
#endasm

/*** BeginHeader ldir_func */
/*** EndHeader */
#asm
ldir_func::
	ld a, b
	or c
	ret z
	ldir
	ret
#endasm

/*** BeginHeader lddr_func */
/*** EndHeader */
#asm
lddr_func::
	ld a, b
	or c
	ret z
	lddr
	ret
#endasm


/* Switch tables and constant zeros. */
/*** BeginHeader _switch */
/*** EndHeader */
#if TARGETCPU == Z180
#asm
; HL = the value, BC = the number of cases, DE = the table after the call
; (5 bytes a case: value, address, page). Jumps to the case's address, or
; to the code after the table. A case in the xmem window may lie on another
; page than the table (the switch's code ran over a page's end): the bank
; base is set to the case's page first, which this root code can do safely.
_switch::
	inc sp
	inc sp
	ex de, hl
_switch_loop:
	ld a, b
	or c
	jr z, _switch_none
	ld a, (hl)
	inc hl
	cp e
	jr nz, _switch_skip
	ld a, (hl)
	cp d
	jr nz, _switch_skip
	inc hl
	ld e, (hl)
	inc hl
	ld d, (hl)
	inc hl
	ld a, d
	cp 0xE0
	jr c, _switch_root
	ld a, (hl)
	out0 (0x38), a
_switch_root:
	ex de, hl
	jp (hl)
_switch_skip:
	inc hl
	inc hl
	inc hl
	inc hl
	dec bc
	jr _switch_loop
_switch_none:
	jp (hl)
#endasm
#else
#asm
; The same on the Tarvex, whose window page is XPC.
_switch::
	inc sp
	inc sp
	ex de, hl
_switch_loop:
	ld a, b
	or c
	jr z, _switch_none
	ld a, (hl)
	inc hl
	cp e
	jr nz, _switch_skip
	ld a, (hl)
	cp d
	jr nz, _switch_skip
	inc hl
	ld e, (hl)
	inc hl
	ld d, (hl)
	inc hl
	ld a, d
	cp 0xE0
	jr c, _switch_root
	ld a, (hl)
	ld xpc, a
_switch_root:
	ex de, hl
	jp (hl)
_switch_skip:
	inc hl
	inc hl
	inc hl
	inc hl
	dec bc
	jr _switch_loop
_switch_none:
	jp (hl)
#endasm
#endif

/*** BeginHeader long_0 */
/*** EndHeader */
#asm
; The zero flag set when BC:DE is 0.
long_0::
	ld a, b
	or c
	or d
	or e
	ret
#endasm



/* Function entry and exit. */
/*** BeginHeader sspixffn_ */
/*** EndHeader */
#asm
; Reserves the frame: HL = -frame size, in the alternate set.
sspixffn_::
	pop de
	add hl, sp
	ld sp, hl
	push de
	exx
	ret
#endasm

/*** BeginHeader sspixff_ */
/*** EndHeader */
#asm
; Saves IX, points it at the frame and reserves the locals below it.
sspixff_::
	pop de
	push ix
	ld ix, 0
	add ix, sp
	add hl, sp
	ld sp, hl
	push de
	exx
	ret
#endasm

/*** BeginHeader sspixfn_ */
/*** EndHeader */
#asm
sspixfn_::
	pop de
	add hl, sp
	ld sp, hl
	push de
	exx
	ret
#endasm

/*** BeginHeader sspixf_ */
/*** EndHeader */
#asm
sspixf_::
	pop de
	push ix
	ld ix, 0
	add ix, sp
	add hl, sp
	ld sp, hl
	push de
	exx
	ret
#endasm

/*** BeginHeader sspixrffw_ */
/*** EndHeader */
#asm
; An IX frame whose lowest bytes keep the function's register variables
; while it runs: HL = -frame size, DE = the variables' home in root data,
; BC = their size (all in the alternate set). The saved copy lies at
; IX - frame size.
sspixrffw_::
	pop iy
	push ix
	ld ix, 0
	add ix, sp
	add hl, sp
	ld sp, hl
	ex de, hl
	ldir
	exx
	jp (iy)
#endasm

/*** BeginHeader sspixrf_ */
/*** EndHeader */
#asm
; As sspixrffw_.
sspixrf_::
	pop iy
	push ix
	ld ix, 0
	add ix, sp
	add hl, sp
	ld sp, hl
	ex de, hl
	ldir
	exx
	jp (iy)
#endasm

/*** BeginHeader sspixrff_ */
/*** EndHeader */
#asm
; As sspixrffw_.
sspixrff_::
	pop iy
	push ix
	ld ix, 0
	add ix, sp
	add hl, sp
	ld sp, hl
	ex de, hl
	ldir
	exx
	jp (iy)
#endasm

/*** BeginHeader rspixffn_ */
/*** EndHeader */
#if TARGETCPU == Z180
#asm
; Jumped to at the end of a function: HL = frame size; the return value
; waits in the other register set.
rspixffn_::
	add hl, sp
	ld sp, hl
	exx
	ret
#endasm
#else
#asm
; The Tarvex calls the frame's release and returns itself afterwards
; (with lret from xmem): the routine comes back to it.
rspixffn_::
	pop de
	add hl, sp
	ld sp, hl
	push de
	exx
	ret
#endasm
#endif

/*** BeginHeader rspixff_ */
/*** EndHeader */
#if TARGETCPU == Z180
#asm
rspixff_::
	ld sp, ix
	pop ix
	exx
	ret
#endasm
#else
#asm
rspixff_::
	pop de
	ld sp, ix
	pop ix
	push de
	exx
	ret
#endasm
#endif

/*** BeginHeader rspixfn_ */
/*** EndHeader */
#if TARGETCPU == Z180
#asm
; Called, not jumped to: its own return address is dropped.
rspixfn_::
	pop de
	add hl, sp
	ld sp, hl
	exx
	ret
#endasm
#else
#asm
rspixfn_::
	pop de
	add hl, sp
	ld sp, hl
	push de
	exx
	ret
#endasm
#endif

/*** BeginHeader rspixf_ */
/*** EndHeader */
#if TARGETCPU == Z180
#asm
rspixf_::
	ld sp, ix
	pop ix
	exx
	ret
#endasm
#else
#asm
rspixf_::
	pop de
	ld sp, ix
	pop ix
	push de
	exx
	ret
#endasm
#endif

/*** BeginHeader rspixrff_ */
/*** EndHeader */
#if TARGETCPU == Z180
#asm
; The end of a function with register variables: HL = frame size, DE =
; their home, BC = their size; the copy saved at IX - frame size goes back
; home, the frame is released and the return value waits in the other set.
; Jumped to or called: the frame's release drops a return address too.
rspixrff_::
	ex de, hl
	push hl
	push ix
	pop hl
	or a
	sbc hl, de
	pop de
	ldir
	ld sp, ix
	pop ix
	exx
	ret
#endasm
#else
#asm
rspixrff_::
	pop iy
	ex de, hl
	push hl
	push ix
	pop hl
	or a
	sbc hl, de
	pop de
	ldir
	ld sp, ix
	pop ix
	exx
	jp (iy)
#endasm
#endif

/*** BeginHeader rspixrf_ */
/*** EndHeader */
#if TARGETCPU == Z180
#asm
; As rspixrff_.
rspixrf_::
	ex de, hl
	push hl
	push ix
	pop hl
	or a
	sbc hl, de
	pop de
	ldir
	ld sp, ix
	pop ix
	exx
	ret
#endasm
#else
#asm
rspixrf_::
	pop iy
	ex de, hl
	push hl
	push ix
	pop hl
	or a
	sbc hl, de
	pop de
	ldir
	ld sp, ix
	pop ix
	exx
	jp (iy)
#endasm
#endif

/*** BeginHeader entint_ */
/*** EndHeader */
#if TARGETCPU == Z180
#asm
; The entry of an interrupt function, which has pushed AF and HL: every
; other register, the alternate set included, goes on the stack. The
; function then pushes the address of intr1, intr2 or intr3, where its
; return leads and where they all come back.
entint_::
	pop hl
	push bc
	push de
	push ix
	push iy
	exx
	ex af, af'
	push af
	push bc
	push de
	push hl
	ex af, af'
	exx
	jp (hl)
#endasm
#else
#asm
entint_::
	ret
#endasm
#endif

/*** BeginHeader intr1 */
/*** EndHeader */
#if TARGETCPU == Z180
#asm
; The exit of an interrupt function ended by reti: the registers entint_
; saved and the function's AF and HL come back, interrupts are enabled again.
intr1::
	exx
	ex af, af'
	pop hl
	pop de
	pop bc
	pop af
	ex af, af'
	exx
	pop iy
	pop ix
	pop de
	pop bc
	pop hl
	pop af
	ei
	reti
#endasm
#else
#asm
intr1::
	ret
#endasm
#endif

/*** BeginHeader intr2 */
/*** EndHeader */
#if TARGETCPU == Z180
#asm
; As intr1, for an interrupt function ended by a plain ret.
intr2::
	exx
	ex af, af'
	pop hl
	pop de
	pop bc
	pop af
	ex af, af'
	exx
	pop iy
	pop ix
	pop de
	pop bc
	pop hl
	pop af
	ei
	ret
#endasm
#else
#asm
intr2::
	ret
#endasm
#endif

/*** BeginHeader intr3 */
/*** EndHeader */
#if TARGETCPU == Z180
#asm
; As intr1, for a non-maskable interrupt: retn brings back the interrupt
; state it interrupted.
intr3::
	exx
	ex af, af'
	pop hl
	pop de
	pop bc
	pop af
	ex af, af'
	exx
	pop iy
	pop ix
	pop de
	pop bc
	pop hl
	pop af
	retn
#endasm
#else
#asm
intr3::
	ret
#endasm
#endif


/* Bit operations in I/O space, called with the port address pushed over
 * the bit number (as BIT, RES and SET in memory): bit n lies in the port
 * n / 8 on from the address. Internal I/O is the processor's own register
 * block (the port's low byte, the high address byte 0); external I/O takes
 * the whole 16-bit address. */
/*** BeginHeader IBIT */
/*** EndHeader */
#if TARGETCPU == Z180
#asm
; HL = the bit of an internal I/O register, the zero flag to match.
IBIT::
	ld iy, 2
	add iy, sp
	ld l, (iy+0)
	ld h, (iy+1)
	ld a, (iy+2)
	ld e, a
	srl a
	srl a
	srl a
	ld c, a
	ld b, 0
	add hl, bc
	ld b, 0
	ld c, l
	ld a, e
	and 7
	inc a
	ld e, a
	ld a, 1
	jr IBIT_count
IBIT_shift:
	add a, a
IBIT_count:
	dec e
	jr nz, IBIT_shift
	ld e, a
	in a, (c)
	and e
	ld hl, 0
	ret z
	inc hl
	ret
#endasm
#else
#asm
; The same on the Tarvex: the port pushed over the bit number, read and
; written through the I/O prefixes (internal I/O with the high byte 0).
IBIT::
	ld hl, (sp+4)
	ld a, l
	ld e, a
	srl a
	srl a
	srl a
	ld c, a
	ld b, 0
	ld hl, (sp+2)
	add hl, bc
	ld h, 0
	ld a, e
	and 7
	inc a
	ld e, a
	ld a, 1
	jr IBIT_count
IBIT_shift:
	add a, a
IBIT_count:
	dec e
	jr nz, IBIT_shift
	ld e, a
	ioi ld a, (hl)
	and e
	ld hl, 0
	ret z
	inc hl
	ret
#endasm
#endif

/*** BeginHeader EBIT */
/*** EndHeader */
#if TARGETCPU == Z180
#asm
; HL = the bit of an external I/O port, the zero flag to match.
EBIT::
	ld iy, 2
	add iy, sp
	ld l, (iy+0)
	ld h, (iy+1)
	ld a, (iy+2)
	ld e, a
	srl a
	srl a
	srl a
	ld c, a
	ld b, 0
	add hl, bc
	ld b, h
	ld c, l
	ld a, e
	and 7
	inc a
	ld e, a
	ld a, 1
	jr EBIT_count
EBIT_shift:
	add a, a
EBIT_count:
	dec e
	jr nz, EBIT_shift
	ld e, a
	in a, (c)
	and e
	ld hl, 0
	ret z
	inc hl
	ret
#endasm
#else
#asm
EBIT::
	ld hl, (sp+4)
	ld a, l
	ld e, a
	srl a
	srl a
	srl a
	ld c, a
	ld b, 0
	ld hl, (sp+2)
	add hl, bc
	ld a, e
	and 7
	inc a
	ld e, a
	ld a, 1
	jr EBIT_count
EBIT_shift:
	add a, a
EBIT_count:
	dec e
	jr nz, EBIT_shift
	ld e, a
	ioe ld a, (hl)
	and e
	ld hl, 0
	ret z
	inc hl
	ret
#endasm
#endif

/*** BeginHeader IRES */
/*** EndHeader */
#if TARGETCPU == Z180
#asm
; Clears a bit of an internal I/O register.
IRES::
	ld iy, 2
	add iy, sp
	ld l, (iy+0)
	ld h, (iy+1)
	ld a, (iy+2)
	ld e, a
	srl a
	srl a
	srl a
	ld c, a
	ld b, 0
	add hl, bc
	ld b, 0
	ld c, l
	ld a, e
	and 7
	inc a
	ld e, a
	ld a, 1
	jr IRES_count
IRES_shift:
	add a, a
IRES_count:
	dec e
	jr nz, IRES_shift
	ld e, a
	ld a, e
	cpl
	ld e, a
	in a, (c)
	and e
	out (c), a
	ret
#endasm
#else
#asm
IRES::
	ld hl, (sp+4)
	ld a, l
	ld e, a
	srl a
	srl a
	srl a
	ld c, a
	ld b, 0
	ld hl, (sp+2)
	add hl, bc
	ld h, 0
	ld a, e
	and 7
	inc a
	ld e, a
	ld a, 1
	jr IRES_count
IRES_shift:
	add a, a
IRES_count:
	dec e
	jr nz, IRES_shift
	ld e, a
	cpl
	ld e, a
	ioi ld a, (hl)
	and e
	ioi ld (hl), a
	ret
#endasm
#endif

/*** BeginHeader ERES */
/*** EndHeader */
#if TARGETCPU == Z180
#asm
; Clears a bit of an external I/O port.
ERES::
	ld iy, 2
	add iy, sp
	ld l, (iy+0)
	ld h, (iy+1)
	ld a, (iy+2)
	ld e, a
	srl a
	srl a
	srl a
	ld c, a
	ld b, 0
	add hl, bc
	ld b, h
	ld c, l
	ld a, e
	and 7
	inc a
	ld e, a
	ld a, 1
	jr ERES_count
ERES_shift:
	add a, a
ERES_count:
	dec e
	jr nz, ERES_shift
	ld e, a
	ld a, e
	cpl
	ld e, a
	in a, (c)
	and e
	out (c), a
	ret
#endasm
#else
#asm
ERES::
	ld hl, (sp+4)
	ld a, l
	ld e, a
	srl a
	srl a
	srl a
	ld c, a
	ld b, 0
	ld hl, (sp+2)
	add hl, bc
	ld a, e
	and 7
	inc a
	ld e, a
	ld a, 1
	jr ERES_count
ERES_shift:
	add a, a
ERES_count:
	dec e
	jr nz, ERES_shift
	ld e, a
	cpl
	ld e, a
	ioe ld a, (hl)
	and e
	ioe ld (hl), a
	ret
#endasm
#endif

/*** BeginHeader ISET */
/*** EndHeader */
#if TARGETCPU == Z180
#asm
; Sets a bit of an internal I/O register.
ISET::
	ld iy, 2
	add iy, sp
	ld l, (iy+0)
	ld h, (iy+1)
	ld a, (iy+2)
	ld e, a
	srl a
	srl a
	srl a
	ld c, a
	ld b, 0
	add hl, bc
	ld b, 0
	ld c, l
	ld a, e
	and 7
	inc a
	ld e, a
	ld a, 1
	jr ISET_count
ISET_shift:
	add a, a
ISET_count:
	dec e
	jr nz, ISET_shift
	ld e, a
	in a, (c)
	or e
	out (c), a
	ret
#endasm
#else
#asm
ISET::
	ld hl, (sp+4)
	ld a, l
	ld e, a
	srl a
	srl a
	srl a
	ld c, a
	ld b, 0
	ld hl, (sp+2)
	add hl, bc
	ld h, 0
	ld a, e
	and 7
	inc a
	ld e, a
	ld a, 1
	jr ISET_count
ISET_shift:
	add a, a
ISET_count:
	dec e
	jr nz, ISET_shift
	ld e, a
	ioi ld a, (hl)
	or e
	ioi ld (hl), a
	ret
#endasm
#endif

/*** BeginHeader ESET */
/*** EndHeader */
#if TARGETCPU == Z180
#asm
; Sets a bit of an external I/O port.
ESET::
	ld iy, 2
	add iy, sp
	ld l, (iy+0)
	ld h, (iy+1)
	ld a, (iy+2)
	ld e, a
	srl a
	srl a
	srl a
	ld c, a
	ld b, 0
	add hl, bc
	ld b, h
	ld c, l
	ld a, e
	and 7
	inc a
	ld e, a
	ld a, 1
	jr ESET_count
ESET_shift:
	add a, a
ESET_count:
	dec e
	jr nz, ESET_shift
	ld e, a
	in a, (c)
	or e
	out (c), a
	ret
#endasm
#else
#asm
ESET::
	ld hl, (sp+4)
	ld a, l
	ld e, a
	srl a
	srl a
	srl a
	ld c, a
	ld b, 0
	ld hl, (sp+2)
	add hl, bc
	ld a, e
	and 7
	inc a
	ld e, a
	ld a, 1
	jr ESET_count
ESET_shift:
	add a, a
ESET_count:
	dec e
	jr nz, ESET_shift
	ld e, a
	ioe ld a, (hl)
	or e
	ioe ld (hl), a
	ret
#endasm
#endif


/* Bounds checks. */
/*** BeginHeader abound_e */
/*** EndHeader */
#asm
abound_e::
	ld a, 2
	jp bios_trap
#endasm

/*** BeginHeader bound_e */
/*** EndHeader */
#asm
; A store through a pointer into a page that the start-up code's page map
; marks as holding no data (neither root variables nor stack): the trap.
bound_e::
	ld a, 1
	jp bios_trap
#endasm
/* The write check before such a store, with the address in HL, reads the
 * map's byte for the address's high byte:
 *   Z180:   ex de, hl / ld h, map page / ld l, d / ld a, (hl) / rra /
 *           ex de, hl / call nc, bound_e
 *   Tarvex: ex de, hl / ld h, map page / ld l, d / ld a, map bank /
 *           ldp hl, (hl) / rr hl / ex de, hl / jr c, past / call bound_e
 *           (ldp reads the map at its physical address)
 * bound_e does not come back: the board's trap (number 1) ends the program
 * with the caller's address on the stack, which the board reports as where
 * the run stopped. */


/* Cofunction entry and exit. */
/*** BeginHeader cofprolog_, scofprolog_ */
/*** EndHeader */
/* The start-up runs the chain where each single-user cofunction marks
 * itself free. */
#makechain _loopinit
#funcchain _GLOBAL_INIT __cof_loopinit
#asm
__cof_loopinit::
	jp _loopinit
#endasm
#asm
; The entry of a cofunction, called from the function's own entry with,
; above its return address: the instance table, the everytime address, 3
; bytes, the caller's IX, the caller's return address, the caller's data
; block, for a single-user cofunction the caller's lock byte, B = instance
; and C = item, and the arguments when they came with this call.
; IY keeps that stack pointer; the 3 bytes keep where the function goes on
; (the jump to its exit, or behind it) and the arguments' offset from IY.
;
; An instance of a cofunction of one instance keeps its locals, parameters
; and data block in root data; while the body runs they are copied into an
; IX frame on the stack, as an ordinary function has. The 6 bytes behind
; the saved parameters hold the stack pointer to come back to (2), for a
; single-user cofunction its owner's lock byte (2), the arguments flag (1:
; bit 0 they came with this call) and, for a single-user cofunction,
; whether an owner holds it (1: 0xFF free, 0 called since the last loop
; head, 1 not).
; An instance of an indexed cofunction runs in place with IX at its
; address: its parameters lie 4 bytes on (as in an IX frame), the frame's
; base in its first 2 bytes and the stack pointer to come back to in the
; next 2, the arguments flag (bit 1 set: in place) 2 bytes before the data
; block. Every frame keeps its base (the bottom of its locals) at IX+0,
; where the body finds a local beyond IX's displacement.
; A first round restarts the instance with the arguments; a later one
; resumes it where it yielded, or, when it has finished, returns at once.
; On the Tarvex the call keeps a byte of room for a far call's page: the
; function goes on behind it; an xmem cofunction is reached with lcall
; instead of the Z180's bouncer (cofprolog_xmem).
cofprolog_::
	pop hl
#if TARGETCPU != Z180
	inc hl
#endif
	ld a, h
	cp 0xE0
	jr nc, cofprolog_far
	ld iy, 0
	add iy, sp
cofprolog_framed:
	ld (iy+4), l
	ld (iy+5), h
	ld l, (iy+0)
	ld h, (iy+1)
	push hl
	pop ix
	ld a, (ix+0)
	cp 2
	jp nc, cofprolog_indexed
	ld e, (iy+11)
	ld d, (iy+12)
	ld a, (de)
	and 0x80
	ld c, 15
	jp cofprolog_single
cofprolog_far:
	ld ix, cofprolog_framed
	jp cofprolog_xmem

; A single-user cofunction: A = the caller's lock byte. 0xFF asks for the
; cofunction (no item, no arguments pushed): a free one is taken (the lock
; byte becomes 0, A = 0 on return), a held one answers A = 1 and keeps the
; caller's block waiting. 0 is the owner's first call (the arguments came),
; 1 a later one, 3 a call after the cofunction finished in this block.
scofprolog_::
	ld c, a
	pop hl
#if TARGETCPU != Z180
	inc hl
#endif
	ld a, h
	cp 0xE0
	jr nc, scofprolog_far
	ld iy, 0
	add iy, sp
scofprolog_framed:
	ld (iy+4), l
	ld (iy+5), h
	ld l, (iy+0)
	ld h, (iy+1)
	push hl
	pop ix
	ld a, (ix+0)
	cp 2
	jr c, scofprolog_one
	ld a, 3
	jp bios_trap
scofprolog_far:
	ld ix, scofprolog_framed
	jp cofprolog_xmem
scofprolog_one:
	ld a, c
	cp 0xFF
	jr nz, scofprolog_owner
	ld l, (ix+5)
	ld h, (ix+6)
	ld e, (ix+1)
	ld d, (ix+2)
	add hl, de
	ld de, 5
	add hl, de
	ld a, (hl)
	cp 0xFF
	jr nz, scofprolog_held
	ld (hl), 0
	dec hl
	dec hl
	ld e, (iy+13)
	ld d, (iy+14)
	ld (hl), d
	dec hl
	ld (hl), e
	ex de, hl
	ld (hl), 0
	xor a
	jr scofprolog_answer
scofprolog_held:
	ld l, (iy+11)
	ld h, (iy+12)
	res 5, (hl)
	ld a, 1
scofprolog_answer:
	; Back to the caller as the function's own return would go (on the
	; caller's page when the cofunction lies in xmem).
	ld c, a
	call cofprolog_caller_page
	ld a, c
	ld l, (iy+7)
	ld h, (iy+8)
	push hl
	pop ix
	ld l, (iy+9)
	ld h, (iy+10)
	ld de, 11
	add iy, de
	ld sp, iy
	jp (hl)
scofprolog_owner:
	ld l, (ix+5)
	ld h, (ix+6)
	ld e, (ix+1)
	ld d, (ix+2)
	add hl, de
	ld de, 5
	add hl, de
	ld (hl), 0
	ld l, (iy+13)
	ld h, (iy+14)
	cp 3
	ld a, 1
	jr z, scofprolog_first
	ld (hl), 1
	ld a, c
	or a
	ld a, 0
	jr nz, scofprolog_first
	ld a, 0x80
scofprolog_first:
	ld c, 17

; One instance: A bit 7 = the arguments came (a first round), bit 0 = the
; cofunction has finished in this block; C = the arguments' offset.
cofprolog_single:
	ld (iy+6), c
	ld l, (ix+5)
	ld h, (ix+6)
	ld e, (ix+1)
	ld d, (ix+2)
	add hl, de
	push iy
	pop de
	ld (hl), e
	inc hl
	ld (hl), d
	inc hl
	inc hl
	inc hl
	bit 7, a
	jr z, cofprolog_again
	ld (hl), 1
	inc hl
	inc hl
	xor a
	ld b, 5
cofprolog_clear:
	ld (hl), a
	inc hl
	djnz cofprolog_clear
	ld c, (ix+1)
	ld b, (ix+2)
	ld a, b
	or c
	jr z, cofprolog_run
	push iy
	pop hl
	ld e, (iy+6)
	ld d, 0
	add hl, de
	ld e, (ix+5)
	ld d, (ix+6)
	ldir
	jr cofprolog_run
cofprolog_again:
	ld (hl), 0
	inc hl
	inc hl
	bit 0, a
	jr nz, cofprolog_finished
	bit 0, (hl)
	jr z, cofprolog_run
; Finished before in this block: straight back to the caller, A' saying
; that no arguments came and that the call has not finished now.
cofprolog_finished:
	ld a, 0x81
	ex af, af'
	call cofprolog_caller_page
	ld de, 7
	add iy, de
	ld sp, iy
	pop ix
	ret
cofprolog_run:
	ld a, (iy-1)
	ld (iy+6), a
	; Where the body goes on: its resume record when it holds one, else
	; its top, behind the jump that follows this call.
	ld l, (ix+5)
	ld h, (ix+6)
	ld c, (ix+1)
	ld b, (ix+2)
	add hl, bc
	ld bc, 7
	add hl, bc
	call cofprolog_resume
	; The frame right below the table word: locals, 4 bytes, parameters;
	; the stack pointer goes below it first.
	push iy
	pop hl
	ld c, (ix+1)
	ld b, (ix+2)
	or a
	sbc hl, bc
	ld de, 4
	or a
	sbc hl, de
	ld c, (ix+3)
	ld b, (ix+4)
	or a
	sbc hl, bc
	ld sp, hl
	add hl, bc
	push hl
	add hl, de
	ex de, hl
	ld l, (ix+5)
	ld h, (ix+6)
	ld c, (ix+1)
	ld b, (ix+2)
	ld a, b
	or c
	jr z, cofprolog_noparams
	ldir
cofprolog_noparams:
	pop hl
	push hl
	ld c, (ix+3)
	ld b, (ix+4)
	or a
	sbc hl, bc
	ex de, hl
	ld l, (ix+5)
	ld h, (ix+6)
	or a
	sbc hl, bc
	ld a, b
	or c
	jr z, cofprolog_nolocals
	ldir
cofprolog_nolocals:
	pop ix
	; The frame's base, which the body reads from IX+0 to reach a local
	; beyond IX's displacement: the stack pointer now, under the locals.
	ld hl, 0
	add hl, sp
	ld (ix+0), l
	ld (ix+1), h
	ld l, (iy+4)
	ld h, (iy+5)
	jp (hl)

; HL = byte 1 of a data block: a valid resume record there becomes where
; the body goes on (IY+4), else the body starts behind the jump to its exit.
cofprolog_resume:
	ld c, (hl)
	inc hl
	ld b, (hl)
	inc hl
	ld a, b
	or c
	jr z, cofprolog_top
	ld a, b
	xor c
	xor (hl)
	inc hl
	cp (hl)
	jr nz, cofprolog_top
	ld (iy+4), c
	ld (iy+5), b
	ret
cofprolog_top:
	ld l, (iy+4)
	ld h, (iy+5)
	inc hl
	inc hl
	inc hl
	ld (iy+4), l
	ld (iy+5), h
	ret

#if TARGETCPU == Z180
; An xmem cofunction, called through the bouncer: between its IX and the
; caller's return lie the bouncer's return and the page word it saved, and
; no 3 bytes. The frame is made root-shaped one byte higher (table,
; everytime, 3 bytes, IX, then the caller's words: what the rest of the
; entry and the exit read); IY = it, the caller's page in the byte below,
; SP on that byte. Once the entry no longer needs the 3 bytes, the page
; goes into the last of them (cofepilog_ gives the bouncer its frame back
; from there). HL and C are kept; on to IX.
cofprolog_xmem:
	exx
	pop bc
	pop de
	pop hl
	inc sp
	inc sp
	ex (sp), hl
	ld a, l
	dec sp
	dec sp
	dec sp
	push de
	push bc
	ld iy, 0
	add iy, sp
	dec sp
	ld (iy-1), a
	exx
	jp (ix)

#else
; On the Tarvex an xmem cofunction is reached with lcall and keeps 2 bytes
; where a root one keeps 3: table, everytime, 2 bytes, IX, the caller's
; return and page, then the caller's words. The frame is made root-shaped
; in place (the 3 bytes, IX and the return one byte higher), IY = it, the
; caller's page in the byte below, SP on that byte, as on the Z180. HL and
; C are kept; on to IX.
cofprolog_xmem:
	exx
	ld iy, 0
	add iy, sp
	ld a, (iy+10)
	ld e, (iy+8)
	ld d, (iy+9)
	ld (iy+10), d
	ld (iy+9), e
	ld e, (iy+6)
	ld d, (iy+7)
	ld (iy+8), d
	ld (iy+7), e
	dec sp
	ld (iy-1), a
	exx
	jp (ix)

#endif
; Before going straight back to the caller: an xmem cofunction's caller
; gets its page back (the bouncer is left out). A is lost.
cofprolog_caller_page:
	ld a, (iy+5)
	cp 0xE0
	ret c
	ld a, (iy-1)
#if TARGETCPU == Z180
	out0 (0x38), a
#else
	ld xpc, a
#endif
	ret

; An indexed cofunction: B of the caller's word = the instance, checked
; against the count (a bound trap when it lies outside).
cofprolog_indexed:
	ld c, (ix+1)
	ld b, (ix+2)
	ld a, (iy+14)
	cp (ix+0)
	jr c, cofprolog_inrange
	ld a, 1
	jp bios_trap
cofprolog_inrange:
	add a, a
	add a, 5
	ld e, a
	ld d, 0
	add ix, de
	ld l, (ix+0)
	ld h, (ix+1)
	push hl
	pop ix
	push iy
	pop de
	ld (ix+2), e
	ld (ix+3), d
	add hl, bc
	inc hl
	inc hl
	inc hl
	inc hl
	ld e, (iy+11)
	ld d, (iy+12)
	ld a, (de)
	bit 7, a
	jr z, cofprolog_indexed_again
	ld (hl), 3
	inc hl
	inc hl
	push hl
	xor a
	ld e, 5
cofprolog_indexed_clear:
	ld (hl), a
	inc hl
	dec e
	jr nz, cofprolog_indexed_clear
	ld a, b
	or c
	jr z, cofprolog_indexed_run
	push iy
	pop hl
	ld de, 15
	add hl, de
	push ix
	pop de
	inc de
	inc de
	inc de
	inc de
	ldir
	jr cofprolog_indexed_run
cofprolog_indexed_again:
	ld (hl), 2
	inc hl
	inc hl
	push hl
	bit 0, (hl)
	jr z, cofprolog_indexed_run
	pop hl
	jp cofprolog_finished
cofprolog_indexed_run:
	; The frame's base, which the body reads from IX+0 to reach a local
	; beyond IX's displacement: under the instance's locals.
	ld l, (iy+0)
	ld h, (iy+1)
	inc hl
	inc hl
	inc hl
	ld e, (hl)
	inc hl
	ld d, (hl)
	push ix
	pop hl
	or a
	sbc hl, de
	ld (ix+0), l
	ld (ix+1), h
	ld a, (iy-1)
	ld (iy+6), a
	pop hl
	inc hl
	call cofprolog_resume
	ld sp, iy
	ld l, (iy+4)
	ld h, (iy+5)
	jp (hl)
#endasm

/*** BeginHeader cofepilog_, scofepilog_ */
/*** EndHeader */
#asm
; The exit of a cofunction: HL = its data block, A = 0 when it yielded,
; 0x18 when it returned (its value in the other register set), 0x10 when it
; aborted. A frame copy goes back into the instance and the stack pointer
; to the one the entry saw. For the caller, A' bit 7 is set when no
; arguments came (they are not to be dropped), bit 6 when the block ends
; now (an abort: the block's value is the item's number negated), bit 0
; when the call has not finished; a yield clears bit 5 of the caller's
; block (the block is not done). A single-user cofunction that returned or
; aborted is free again, and its caller's lock byte says it finished.
cofepilog_::
	ld b, 0
	jr cofepilog_start
scofepilog_::
	ld b, 0x80
cofepilog_start:
	pop iy
	ld c, a
	dec hl
	dec hl
	ld a, (hl)
	or b
	ld b, a
	push bc
	bit 1, a
	jr nz, cofepilog_inplace
	ld de, -4
	add hl, de
	push hl
	ld e, (hl)
	inc hl
	ld d, (hl)
	ex de, hl
	ld e, (hl)
	inc hl
	ld d, (hl)
	ex de, hl
	inc hl
	ld c, (hl)
	inc hl
	ld b, (hl)
	inc hl
	ld e, (hl)
	inc hl
	ld d, (hl)
	pop hl
	push hl
	push de
	or a
	sbc hl, bc
	push hl
	ex de, hl
	push ix
	pop hl
	inc hl
	inc hl
	inc hl
	inc hl
	ld a, b
	or c
	jr z, cofepilog_noparams
	ldir
cofepilog_noparams:
	pop hl
	pop bc
	or a
	sbc hl, bc
	ex de, hl
	push ix
	pop hl
	or a
	sbc hl, bc
	ld a, b
	or c
	jr z, cofepilog_nolocals
	ldir
cofepilog_nolocals:
	pop hl
	jr cofepilog_state
cofepilog_inplace:
	push ix
	pop hl
	inc hl
	inc hl
cofepilog_state:
	; HL = the saved stack pointer; IX takes it (the caller's words).
	ld e, (hl)
	inc hl
	ld d, (hl)
	push de
	pop ix
	pop bc
	ld e, 0x80
	bit 0, b
	jr z, cofepilog_code
	ld e, 0
cofepilog_code:
	ld a, c
	cp 0x18
	jr z, cofepilog_free
	cp 0x10
	jr z, cofepilog_abort
	inc e
	ld l, (ix+11)
	ld h, (ix+12)
	res 5, (hl)
	jr cofepilog_back
cofepilog_abort:
	ld a, e
	or 0x40
	ld e, a
	ld a, (ix+13)
	bit 7, b
	jr z, cofepilog_item
	ld a, (ix+15)
cofepilog_item:
	neg
	ld l, (ix+11)
	ld h, (ix+12)
	push de
	ld de, 10
	add hl, de
	pop de
	ld (hl), a
cofepilog_free:
	bit 7, b
	jr z, cofepilog_back
	ld l, (ix+13)
	ld h, (ix+14)
	ld (hl), 3
	push de
	ld l, (ix+0)
	ld h, (ix+1)
	inc hl
	ld e, (hl)
	inc hl
	ld d, (hl)
	inc hl
	inc hl
	inc hl
	ld a, (hl)
	inc hl
	ld h, (hl)
	ld l, a
	add hl, de
	ld de, 5
	add hl, de
	ld (hl), 0xFF
	pop de
cofepilog_back:
	ld a, e
	or a
	ex af, af'
	push ix
	pop hl
	ld sp, hl
	push iy
	pop de
	ld a, d
	cp 0xE0
	jr c, cofepilog_leave
#if TARGETCPU == Z180
	; An xmem cofunction: the frame as the bouncer left it, one byte
	; lower (IX, a return address, the caller's page), but the return goes
	; to cofepilog_xmem_back: the bouncer's own way back works in the
	; other register set, where a cofunction's value lies.
	ld c, (ix+7)
	ld b, (ix+8)
	ld a, (ix+6)
	ld (ix+7), a
	ld (ix+3), c
	ld (ix+4), b
	ld bc, cofepilog_xmem_back
	ld (ix+5), c
	ld (ix+6), b
	dec hl
	ld sp, hl
#else
	; An xmem cofunction: the lcall's frame back as the entry found it
	; (IX and the return one byte lower, the caller's page, which the
	; entry keeps in the last of the 3 bytes, above them), for the
	; function's own add sp and lret.
	ld a, (ix+6)
	ld c, (ix+9)
	ld b, (ix+10)
	ld e, (ix+7)
	ld d, (ix+8)
	ld (ix+10), a
	ld (ix+8), c
	ld (ix+9), b
	ld (ix+6), e
	ld (ix+7), d
#endif
cofepilog_leave:
	jp (iy)

; The caller's page back, then its return; only the main set's BC and A
; change, which hold nothing for the caller of a cofunction.
cofepilog_xmem_back:
	pop bc
#if TARGETCPU == Z180
	out0 (0x38), c
#else
	ld a, c
	ld xpc, a
#endif
	ret
#endasm

/*** BeginHeader __scofabandon */
/*** EndHeader */
#if TARGETCPU == Z180
#asm
; Called from the loop-head chain for each single-user cofunction with, above
; the return address: its data block, the page and the address of its
; abandon section, and its last instance. An owner that has not called the
; cofunction since the last loop head has left it: the cofunction is free
; again, the owner's lock byte says that it has to ask again, and the
; abandon section (when there is one) runs.
__scofabandon::
	ld iy, 2
	add iy, sp
	ld l, (iy+0)
	ld h, (iy+1)
	dec hl
	ld a, (hl)
	cp 0xFF
	ret z
	or a
	jr nz, __scofabandon_left
	ld (hl), 1
	ret
__scofabandon_left:
	ld (hl), 0xFF
	dec hl
	dec hl
	ld d, (hl)
	dec hl
	ld e, (hl)
	ld a, 0xFF
	ld (de), a
	ld l, (iy+4)
	ld h, (iy+5)
	ld a, h
	or l
	ret z
	ld a, (iy+2)
	or a
	jr nz, __scofabandon_far
	jp (hl)
__scofabandon_far:
	in0 e, (0x38)
	push de
	out0 (0x38), a
	ld de, __scofabandon_back
	push de
	jp (hl)
__scofabandon_back:
	pop de
	out0 (0x38), e
	ret
#endasm
#else
#asm
; The same on the Tarvex, where the loop-head chain reaches it with lcall:
; the arguments lie above the saved page as well, and it returns with lret.
; An abandon section returns into it with ret.
__scofabandon::
	ld iy, 3
	add iy, sp
	ld l, (iy+0)
	ld h, (iy+1)
	dec hl
	ld a, (hl)
	cp 0xFF
	jr z, __scofabandon_done
	or a
	jr nz, __scofabandon_left
	ld (hl), 1
__scofabandon_done:
	lret
__scofabandon_left:
	ld (hl), 0xFF
	dec hl
	dec hl
	ld d, (hl)
	dec hl
	ld e, (hl)
	ld a, 0xFF
	ld (de), a
	ld l, (iy+4)
	ld h, (iy+5)
	ld a, h
	or l
	jr z, __scofabandon_done
	ld a, xpc
	ld e, a
	push de
	ld a, (iy+2)
	or a
	jr z, __scofabandon_run
	ld xpc, a
__scofabandon_run:
	ld de, __scofabandon_back
	push de
	jp (hl)
__scofabandon_back:
	pop de
	ld a, e
	ld xpc, a
	lret
#endasm
#endif

/* Costatement and slice support. Every costatement and every slice calls
 * funcblk_entry or __slice_entry, so their modules are compiled exactly when
 * the program has function blocks: there they declare the initialisation
 * chain, whose end holds the table of the blocks after a call of
 * funcblk_init. */
/*** BeginHeader funcblk_entry */
/*** EndHeader */
#makechain _GLOBAL_INIT
#asm
; Whether and where a costatement runs: its block in HL. A block that is off
; (state 3) returns with the zero flag set (the costatement is skipped); one
; with a valid resume record continues there; otherwise the body starts from
; the top (zero flag clear).
funcblk_entry::
	ld a, (hl)
	cp 3
	jr z, funcblk_entry_off
	inc hl
	ld e, (hl)
	inc hl
	ld d, (hl)
	inc hl
	ld a, d
	or e
	jr z, funcblk_entry_top
	ld a, d
	xor e
	xor (hl)
	inc hl
	cp (hl)
	jr nz, funcblk_entry_top
	pop hl
	ex de, hl
	jp (hl)
funcblk_entry_top:
	or 1
	ret
funcblk_entry_off:
	xor a
	ret
#endasm

/*** BeginHeader funcblk_exit */
/*** EndHeader */
#asm
; The end of a costatement's body: its block in HL, the next state in B (2
; to run again from the top, 3 to stop); the resume record is cleared.
funcblk_exit::
	ld (hl), b
	inc hl
	xor a
	ld (hl), a
	inc hl
	ld (hl), a
	inc hl
	ld (hl), a
	inc hl
	ld (hl), a
	inc hl
	ld (hl), a
	ret
#endasm

/*** BeginHeader funcblk_init */
/*** EndHeader */
#asm
; Behind the call, records of a block address and its first state, ended
; by a zero address and a zero byte; every block gets its state and no
; resume record. On the Tarvex the call keeps a byte of room for a far
; call's page before the records.
funcblk_init::
	pop hl
#if TARGETCPU != Z180
	inc hl
#endif
funcblk_init_next:
	ld e, (hl)
	inc hl
	ld d, (hl)
	inc hl
	ld a, (hl)
	inc hl
	ld b, a
	ld a, d
	or e
	jr z, funcblk_init_done
	ld a, b
	ld (de), a
	xor a
	ld b, 5
funcblk_init_clear:
	inc de
	ld (de), a
	djnz funcblk_init_clear
	jr funcblk_init_next
funcblk_init_done:
	jp (hl)
#endasm

/* A slice runs its body on a stack of its own, in its buffer. The buffer's
 * first six bytes are the run time's: the stack pointer the program goes on
 * with behind the slice (2; the program's IX lies there), the address it
 * goes on at (2), and the body's stack pointer while it waits (2). The data
 * block follows, and the body's stack runs down from the buffer's end. Two
 * of the data block's free bytes are the run time's as well: whether the
 * tick stopped the body (offset 6) and the page the slice was entered on
 * (offset 7).
 *
 * Each entry gives the body its time slice, counted in ticks of the board's
 * periodic interrupt. The tick that uses it up stops the body where it is:
 * its registers go onto its stack and the program goes on behind the slice;
 * the next entry brings them back and the body goes on. A time slice of 1
 * or less ends at the first tick. __slice_run holds the buffer of the body
 * that runs (0 while none does), __slice_left its ticks still to come. A
 * routine that leaves the body clears __slice_run before it leaves; a tick
 * that stops the body inside such a routine is no different from one
 * anywhere else in the body, since a stopped body is always resumed first. */
/*** BeginHeader __slice_entry */
/*** EndHeader */
unsigned __slice_run;
int __slice_left;
#makechain _GLOBAL_INIT
#funcchain _GLOBAL_INIT __slice_init
#asm
; Called with the buffer, its size and the time slice pushed, and followed
; by the jump past the slice, whose operand is where the program goes on
; (on the Tarvex behind the byte of room the call keeps for a far call).
; The three words leave the stack here and the program's IX goes onto it.
; A block that is off goes on there at once; a body the tick stopped goes
; on where it was stopped; one with a resume record continues where it
; waited, on the stack it waited with; otherwise the body starts from its
; top on an empty stack.
__slice_entry::
	pop de
#if TARGETCPU != Z180
	inc de
#endif
	pop hl
	ld (__slice_left), hl
	pop bc
	pop iy
	push ix
	ld hl, 0
	add hl, sp
	ld (iy+0), l
	ld (iy+1), h
	ex de, hl
	inc hl
	ld e, (hl)
	inc hl
	ld d, (hl)
	inc hl
	ld (iy+2), e
	ld (iy+3), d
	call __slice_page
	ld (iy+13), a
	ld a, (iy+6)
	cp 3
	jr z, __slice_back
	ld a, (iy+12)
	or a
	jr nz, __slice_entry_stopped
	ld e, (iy+7)
	ld d, (iy+8)
	ld a, d
	or e
	jr z, __slice_entry_top
	ld a, d
	xor e
	xor (iy+9)
	cp (iy+10)
	jr nz, __slice_entry_top
	ld l, (iy+4)
	ld h, (iy+5)
	ld sp, hl
	ld (__slice_run), iy
	ex de, hl
	jp (hl)
__slice_entry_top:
	push iy
	pop de
	ex de, hl
	add hl, bc
	ld sp, hl
	ld (__slice_run), iy
	ex de, hl
	jp (hl)
__slice_entry_stopped:
	ld (iy+12), 0
	ld l, (iy+4)
	ld h, (iy+5)
	ld sp, hl
	ld (__slice_run), iy
	jp __slice_resume

; The body waits: IY = its buffer. Its stack pointer is kept and the
; program goes on behind the slice.
__slice_suspend::
	ld hl, 0
	ld (__slice_run), hl
	add hl, sp
	ld (iy+4), l
	ld (iy+5), h
; Back to the program behind the slice, on its stack and with its IX.
__slice_back::
	ld l, (iy+0)
	ld h, (iy+1)
	ld sp, hl
	pop ix
	ld l, (iy+2)
	ld h, (iy+3)
	jp (hl)

; The body ends: IY = its buffer, B = the block's next state. The resume
; record is cleared and the program goes on behind the slice.
__slice_end::
	ld hl, 0
	ld (__slice_run), hl
	ld (iy+6), b
	xor a
	ld (iy+7), a
	ld (iy+8), a
	ld (iy+9), a
	ld (iy+10), a
	ld (iy+11), a
	jr __slice_back
#endasm
#if TARGETCPU == Z180
#asm
; At start-up no slice runs, and the board's tick goes on through
; __slice_tick.
__slice_init::
	ld hl, 0
	ld (__slice_run), hl
	ld hl, __slice_tick
	ld (bios_tick_hook), hl
	ret

; A = the page the xmem window shows.
__slice_page::
	in0 a, (0x38)
	ret

; Every tick: entered from the BIOS's tick with the interrupted AF and HL
; pushed and interrupts off. While a body runs its time goes down; when it
; is used up the body's other registers and its page go onto its stack
; too, the block says that the tick stopped it, and the program goes on
; behind the slice on its own page with interrupts on.
__slice_tick::
	ld hl, (__slice_run)
	ld a, h
	or l
	jp z, bios_tick_end
	ld hl, (__slice_left)
	dec hl
	ld (__slice_left), hl
	bit 7, h
	jr nz, __slice_tick_stop
	ld a, h
	or l
	jp nz, bios_tick_end
__slice_tick_stop:
	push bc
	push de
	push ix
	push iy
	exx
	ex af, af'
	push af
	push bc
	push de
	push hl
	ex af, af'
	exx
	in0 a, (0x38)
	push af
	ld iy, (__slice_run)
	ld hl, 0
	ld (__slice_run), hl
	ld (iy+12), 1
	ld a, (iy+13)
	out0 (0x38), a
	add hl, sp
	ld (iy+4), l
	ld (iy+5), h
	ld l, (iy+0)
	ld h, (iy+1)
	ld sp, hl
	pop ix
	ld l, (iy+2)
	ld h, (iy+3)
	ei
	jp (hl)

; The next entry of a body the tick stopped: SP at what __slice_tick kept.
__slice_resume::
	pop af
	out0 (0x38), a
	exx
	ex af, af'
	pop hl
	pop de
	pop bc
	pop af
	ex af, af'
	exx
	pop iy
	pop ix
	pop de
	pop bc
	jp bios_tick_end
#endasm
#else
#asm
; The same on the Tarvex: its page is XPC, and the tick's interrupt raised
; the priority, which goes back down (ipres) where the Z180 enables
; interrupts again.
__slice_init::
	ld hl, 0
	ld (__slice_run), hl
	ld hl, __slice_tick
	ld (bios_tick_hook), hl
	ret

__slice_page::
	ld a, xpc
	ret

__slice_tick::
	ld hl, (__slice_run)
	ld a, h
	or l
	jp z, bios_tick_end
	ld hl, (__slice_left)
	dec hl
	ld (__slice_left), hl
	bit 7, h
	jr nz, __slice_tick_stop
	ld a, h
	or l
	jp nz, bios_tick_end
__slice_tick_stop:
	push bc
	push de
	push ix
	push iy
	exx
	ex af, af'
	push af
	push bc
	push de
	push hl
	ex af, af'
	exx
	ld a, xpc
	push af
	ld iy, (__slice_run)
	ld hl, 0
	ld (__slice_run), hl
	ld (iy+12), 1
	ld a, (iy+13)
	ld xpc, a
	add hl, sp
	ld (iy+4), l
	ld (iy+5), h
	ld l, (iy+0)
	ld h, (iy+1)
	ld sp, hl
	pop ix
	ld l, (iy+2)
	ld h, (iy+3)
	ipres
	jp (hl)

; The next entry of a body the tick stopped: SP at what __slice_tick kept.
; The priority is already back where the body ran: a plain return.
__slice_resume::
	pop af
	ld xpc, a
	exx
	ex af, af'
	pop hl
	pop de
	pop bc
	pop af
	ex af, af'
	exx
	pop iy
	pop ix
	pop de
	pop bc
	pop hl
	pop af
	ret
#endasm
#endif

/*** BeginHeader __slice_exit */
/*** EndHeader */
#asm
; The end of a slice's body: HL = its data block, B = the next state (2 to
; run again from the top, 3 to stop).
__slice_exit::
	ld de, -6
	add hl, de
	push hl
	pop iy
	jp __slice_end
#endasm

/*** BeginHeader __slice_waitfor */
/*** EndHeader */
#asm
; A waitfor in a slice whose condition does not hold: HL = the data block,
; whose resume record the compiled code has pointed at the condition. The
; body waits; the next entry tests the condition again.
__slice_waitfor::
	pop de
	ld de, -6
	add hl, de
	push hl
	pop iy
	jp __slice_suspend
#endasm

/*** BeginHeader __slice_yield */
/*** EndHeader */
#asm
; A yield in a slice: HL = the data block. The resume record points behind
; the call (with its page when the body runs in the xmem window); the body
; waits and goes on there at the next entry.
__slice_yield::
	pop de
	ld bc, -6
	add hl, bc
	push hl
	pop iy
	ld (iy+7), e
	ld (iy+8), d
	ld (iy+11), 0
	ld a, d
	cp 0xE0
	ld a, 0
	jr c, __slice_yield_root
	call __slice_page
__slice_yield_root:
	ld (iy+9), a
	xor d
	xor e
	ld (iy+10), a
	jp __slice_suspend
#endasm

/*** BeginHeader __slice_abort */
/*** EndHeader */
#asm
; An abort in a slice: HL = the data block. The body ends as at its end;
; the slice runs again from its top at the next entry.
__slice_abort::
	pop de
	ld de, -6
	add hl, de
	push hl
	pop iy
	ld b, 2
	jp __slice_end
#endasm

/* Waiting for cofunctions. */
/*** BeginHeader __wfdheader */
/*** EndHeader */
#asm
; The head of a waitfordone block: HL = the block's data block; the lock
; address and count pushed before the call leave the stack. The first
; round evaluates the cofunctions' arguments (bit 7); the block's value
; is 1 unless a cofunction says otherwise; the lock bytes of its
; single-user calls (count bytes up from the address) say that each call
; has to ask for its cofunction first.
__wfdheader::
	set 7, (hl)
	ld de, 10
	add hl, de
	ld (hl), 1
	pop hl
	pop bc
	pop de
	push hl
	ex de, hl
__wfdheader_lock:
	ld a, b
	or c
	ret z
	ld (hl), 0xFF
	inc hl
	dec bc
	jr __wfdheader_lock
#endasm

/* Bit operations in memory. The declarations make the compiler treat a call
 * as its built-in; when the bit number is only known at run time, the
 * compiler calls these bodies instead, with the arguments pushed as for any
 * C call. They are written in C because an assembly label of these names
 * would read as the BIT, RES and SET instructions. */
/*** BeginHeader BIT */
root unsigned int BIT(void* address, int bit);
/*** EndHeader */
root useix unsigned int BIT(void* address, int bit)
{
	return (((unsigned char*)address)[bit >> 3] >> (bit & 7)) & 1;
}

/*** BeginHeader RES */
root void RES(void* address, int bit);
/*** EndHeader */
root useix void RES(void* address, int bit)
{
	((unsigned char*)address)[bit >> 3] &= ~(1 << (bit & 7));
}

/*** BeginHeader SET */
root void SET(void* address, int bit);
/*** EndHeader */
root useix void SET(void* address, int bit)
{
	((unsigned char*)address)[bit >> 3] |= 1 << (bit & 7);
}

/*
 * Standard output and input through the board's console ports. A board
 * under the debugger sends what the program writes to the standard-output
 * window and answers its reads with what is typed there.
 */
/*** BeginHeader putchar */
int putchar(int c);
/*** EndHeader */
#if TARGETCPU == Z180
#asm
; The character goes to port 0xF4.
putchar::
	pop de
	pop hl
	push hl
	push de
	ld a, l
	out (0xF4), a
	ret
#endasm
#else
#asm
putchar::
	ld hl, (sp+2)
	ld a, l
	ioe ld (0xF4), a
	ret
#endasm
#endif

/*** BeginHeader getchar */
int getchar();
/*** EndHeader */
#if TARGETCPU == Z180
#asm
; A write to port 0xF5 asks for a character; port 0xF6 reads nonzero once
; one has come, and port 0xF7 holds it.
getchar::
	out (0xF5), a
	ld bc, 0x00F6
getchar_wait:
	in a, (c)
	or a
	jr z, getchar_wait
	inc c
	in l, (c)
	ld h, 0
	ret
#endasm
#else
#asm
getchar::
	ioe ld (0xF5), a
getchar_wait:
	ioe ld a, (0xF6)
	or a
	jr z, getchar_wait
	ioe ld a, (0xF7)
	ld l, a
	ld h, 0
	ret
#endasm
#endif

/*** BeginHeader puts */
int puts(char* text);
/*** EndHeader */
/* The text and a line end. */
nodebug useix int puts(char* text)
{
	while (*text)
		putchar(*text++);
	putchar('\n');
	return 1;
}

/*** BeginHeader */
/*** EndHeader */
/* A module without names, so never compiled: the descriptions that
 * Inspect > Function Lookup and the library browser show. Ending the module
 * above here keeps its lines as they were. */

/* START FUNCTION DESCRIPTION ********************************************
WrPortI                   <default.h>

SYNTAX:       void WrPortI(int port, char* shadow, int value);

DESCRIPTION:  Writes a byte to one of the processor's internal I/O ports
              and keeps a copy of it in the port's shadow variable, so that
              a program can read back what it last wrote. The test board
              has no ports: only the shadow is written.

PARAMETER1:   The number of the internal I/O port.

PARAMETER2:   The shadow variable of the port, or NULL for none.

PARAMETER3:   The byte to write (the low 8 bits are used).

RETURN VALUE: None.

KEY WORDS:    port, I/O, shadow
END DESCRIPTION **********************************************************/

/* START FUNCTION DESCRIPTION ********************************************
BIT                       <default.h>

SYNTAX:       unsigned int BIT(void* address, int bit);

DESCRIPTION:  Tests one bit of a byte in memory. Bit numbers above 7 reach
              into the bytes that follow: bit 9 is bit 1 of the next byte.

PARAMETER1:   The address of the first byte.

PARAMETER2:   The number of the bit, counted from the lowest bit of the
              first byte.

RETURN VALUE: 1 when the bit is set, 0 when it is clear.

KEY WORDS:    bit, test, memory
END DESCRIPTION **********************************************************/

/* START FUNCTION DESCRIPTION ********************************************
RES                       <default.h>

SYNTAX:       void RES(void* address, int bit);

DESCRIPTION:  Clears one bit of a byte in memory and leaves the other bits
              as they were. Bit numbers above 7 reach into the bytes that
              follow.

PARAMETER1:   The address of the first byte.

PARAMETER2:   The number of the bit, counted from the lowest bit of the
              first byte.

RETURN VALUE: None.

KEY WORDS:    bit, clear, reset, memory
END DESCRIPTION **********************************************************/

/* START FUNCTION DESCRIPTION ********************************************
SET                       <default.h>

SYNTAX:       void SET(void* address, int bit);

DESCRIPTION:  Sets one bit of a byte in memory and leaves the other bits
              as they were. Bit numbers above 7 reach into the bytes that
              follow.

PARAMETER1:   The address of the first byte.

PARAMETER2:   The number of the bit, counted from the lowest bit of the
              first byte.

RETURN VALUE: None.

KEY WORDS:    bit, set, memory
END DESCRIPTION **********************************************************/

/*** BeginHeader premain */
void premain();
/*** EndHeader */

/* A program starts here: the initialisation chain (the BIOS's part and the
 * program's, through bios_init), then main. The compile asks for it once a
 * program with a main is read. On the Z180 the start-up code calls main
 * itself and dkStartup runs the chain. */
#asm
premain::
	call bios_init
	call main
	ret
#endasm
