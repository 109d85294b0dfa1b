/* Only the library that exists is indexed; the others are reported. */
#use "math.lib"
int main() { return abs(-1); }
