        nop

; CHECK-STDERR:
; CHECK: vlwasm: unknown cpu
