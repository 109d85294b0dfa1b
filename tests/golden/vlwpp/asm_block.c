/* An assembly block reads as the parser reads it: a quote after a register
   name belongs to the name (af'), a semicolon starts a comment, and a line
   that starts with "c" is a C statement whose semicolons stay. */
int count;
#asm
    ex af, af'   ; swap in the other AF
    ld a, 'x'
c   count = 1;
#endasm
char quote = '\'';
