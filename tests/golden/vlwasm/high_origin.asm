        nop

; CHECK-STDERR:
; CHECK: vlwasm: origin at or above E000
