; Lines the Z180 assembler refuses, and one name never defined.
        lab ret
        bool hl
        rr hl
        jp lo, 0
        im 3
        ld a, 300
        c x = 1;
        ld hl, 10 - later
later:  jp nowhere
        nop
