/* A library whose module header never ends: its message names the
   library and the line of the marker. */
int main() { return 0; }
