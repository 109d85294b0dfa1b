/* The library of the folder found is read and its body linked. */
#use "mylib.lib"
int main() { return m1; }
