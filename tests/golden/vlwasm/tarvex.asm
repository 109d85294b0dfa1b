; Tarvex forms: prefixes, alternate registers and long calls.
top:    ioi ld a, (hl)
        ld b, (hl)           // padded after the I/O prefix
        altd ld a, b
        ld hl', bc
        ex de', hl
        ld hl, (sp+4)
        ld (ix+2), hl
        ldp (0x1234), ix
        bool hl
        rr hl
        lcall 0x12, 0xE000
        lcall far
        jp lo, top
far:    lret
