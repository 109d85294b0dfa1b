/* Message directives and refused or unknown directives. */
int first;
#warnt "a trivial warning"
#warns "a serious warning"
#error "an error"
#include <stdio.h>
#pragma Tarvex unknown words here
#pragma DATAWAITSUSED maybe
int last_before_fatal;
#fatal "the end"
int never_read;
