/* A library whose module header never ends: its message names the
   library and the line of the marker. */
int main() { return 0; }

// CHECK-STDERR:
// CHECK: error bad.lib:1:1: 2124: The file ends inside a module header.
