; The pilot BIOS of the fixture board (Z180). Its first byte is the 0xCC
; mark the loaders look for; the cold loader starts it at the byte after it.
;
; It answers the raw commands on ASCI channel 0:
;   A1 write memory, A2 read memory: a head of command, count, u16 logical
;      address, page and the 8-bit sum of those five bytes, answered with ACK
;      (06) when the sum holds (else NAK, 15); a write then takes the data and
;      their 8-bit sum and answers ACK or NAK, a read sends the data and their
;      sum. The page is the bank base for the address (the bank area starts
;      at 1000, as the cold loader set it).
;   A3 a value: the bank base, then its ones' complement.
;   A4 a value: the stack pointer, low byte first, then the ones' complement
;      of the 8-bit sum of its two bytes.
#define STAT0  0x04
#define TDR0   0x06
#define RDR0   0x08
#define BBR    0x39
#define RDRF   0x80
#define TDRE   0x02
#define ACK    0x06
#define NAK    0x15
mark:   db 0xCC
pilot:: ld sp, stack
command: call getc
        cp 0xA3
        jp z, value8
        cp 0xA4
        jp z, value16
        cp 0xA1
        jr z, memory
        cp 0xA2
        jr nz, command
memory: ld hl, head
        ld (hl), a
        inc hl
        ld b, 5
        ld c, a               ; c = the head's running sum
headin: call getc
        ld (hl), a
        inc hl
        djnz headin
        ld a, (head + 5)      ; the sender's sum, against the first five
        ld b, a
        ld a, c
        ld hl, head + 1
        add a, (hl)
        inc hl
        add a, (hl)
        inc hl
        add a, (hl)
        inc hl
        add a, (hl)
        cp b
        jr nz, refuse
        ld a, (head + 4)
        out0 (BBR), a
        ld a, ACK
        call putc
        ld hl, (head + 2)
        ld a, (head + 1)
        ld b, a
        ld c, 0               ; c = the data's sum
        ld a, (head)
        cp 0xA2
        jr z, readout
writein: call getc
        ld (hl), a
        inc hl
        add a, c
        ld c, a
        djnz writein
        call getc
        cp c
        jr nz, refuse
        ld a, ACK
        call putc
        jp command
readout: ld a, (hl)
        call putc
        inc hl
        add a, c
        ld c, a
        djnz readout
        ld a, c
        call putc
        jp command
refuse: ld a, NAK
        call putc
        jp command

value8: in0 a, (BBR)
        call putc
        cpl
        call putc
        jp command

value16: ld hl, 0
        add hl, sp
        ld a, l
        call putc
        ld a, h
        call putc
        ld a, l
        add a, h
        cpl
        call putc
        jp command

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

head:   db 0, 0, 0, 0, 0, 0
        dw 0, 0, 0, 0, 0, 0, 0, 0
stack:  db 0
