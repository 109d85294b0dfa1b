; The cold loader of the fixture board (Z180). The board's bootstrap mode
; stores it, as (address high, address low, byte) triplets, at the origin
; below; the closing triplet 80 24 80 leaves bootstrap mode and runs it.
;
; It receives the pilot BIOS on ASCI channel 0 at the rate the bootstrap
; left set:
;   1. a 7-byte head: u32 physical load address, u16 image length, u8 sum;
;      the 8-bit sum of the first six bytes is sent back;
;   2. the image (its first byte is the 0xCC mark), stored from the load
;      address on through the bank area; the 16-bit link check of every
;      byte after the mark (started from CC CC, low byte first) is sent back;
;   3. the pilot BIOS is started at the byte after its mark.
#define CNTLA0 0x00
#define STAT0  0x04
#define TDR0   0x06
#define RDR0   0x08
#define BBR    0x39
#define CBAR   0x3A
#define RDRF   0x80
#define TDRE   0x02
#define BANK   0x1000
start:: di
        ld sp, stack
        ld a, 0x64            ; receiver and transmitter on, 8 data bits
        out0 (CNTLA0), a
        ld a, 0xF1            ; bank area from 1000, common area 1 from F000
        out0 (CBAR), a
        ld hl, head
        ld b, 7
headin: call getc
        ld (hl), a
        inc hl
        djnz headin
        ld hl, head
        ld b, 6
        xor a
headsum: add a, (hl)
        inc hl
        djnz headsum
        call putc
; The bank base puts the load address at BANK + its low twelve bits.
        ld hl, (head + 1)     ; bits 8 to 23 of the address
        ld a, l
        srl h
        rra
        srl h
        rra
        srl h
        rra
        srl h
        rra                   ; a = bits 12 to 19
        dec a                 ; the bank area starts at logical 1000
        out0 (BBR), a
        ld a, (head)
        ld l, a
        ld a, (head + 1)
        and 0x0F
        or BANK >> 8
        ld h, a               ; hl = where the image goes
        push hl
        ld bc, (head + 4)     ; the image length, its mark included
        call getc             ; the mark
        ld (hl), a
        inc hl
        dec bc
        ld de, 0xCCCC         ; d = running sum, e = sum of sums
image:  ld a, b
        or c
        jr z, done
        call getc
        ld (hl), a
        inc hl
        add a, d              ; the sums wrap around at 255
        adc a, 0
        ld d, a
        add a, e
        adc a, 0
        ld e, a
        dec bc
        jr image
done:   ld a, e
        call putc
        ld a, d
        call putc
        pop hl
        inc hl                ; the code starts after the mark
        jp (hl)

getc:   in0 a, (STAT0)
        and RDRF
        jr z, getc
        in0 a, (RDR0)
        ret

putc:   push af
putw:   in0 a, (STAT0)
        and TDRE
        jr z, putw
        pop af
        out0 (TDR0), a
        ret

head:   db 0, 0, 0, 0, 0, 0, 0
        dw 0, 0, 0, 0, 0, 0, 0, 0
stack:  db 0
