/* The library of the folder found is read and its body linked. */
#use "mylib.lib"
int main() { return m1; }

// CHECK: mylib.lib:4:1: int m1 = 1;
