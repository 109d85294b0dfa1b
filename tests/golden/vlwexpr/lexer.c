0ul 123LU
07 08
08.5 09e1 09
1. .5 1.e5 1e5 1.5u
.... &&= a->b
autox auto1 AUTO waitfordone costate waitfor
"\65" "\0x41" "a\tb"
"\x41"
'\n' ''
'ab'
# 12 "f" \
x
#pragma nodebug \
y
a /* a * b */ b // c
x $ y
a\
b
