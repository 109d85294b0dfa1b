/* Without debug code: "DEBUG_RST" is 0, "#debug" acts as "#nodebug", and
 * no statement gets a restart or an entry in the line table. */
#debug
int counter;
main()
{
#if DEBUG_RST
#error "DEBUG_RST is not 0"
#endif
    counter = 41;
    counter = 42;
}

// CHECK: program: result 0
// CHECK-FILE: out_nodebug/nodebug.brk
// CHECK: a total of 0 breakpoints
