; A Z180 routine with forward references, macros and data.
#define PORT 0x3F
#define COUNT 4
k:      equ 5
start:: ld b, COUNT          ; loop counter
loop:   in0 a, (PORT)
        and k
        jr z, skip
        ld (table + 2), a
skip:   djnz loop
        ld hl, table
        ld a, (ix-3) $ ld (iy+127), 0xFF
        call done
        jp start
table:  db "ok", 0x0D, 0x0A
        dw table, done
done:   ret
