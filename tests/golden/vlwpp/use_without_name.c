/* #use with nothing after it, or an empty quoted name. */
#use
#use   ""
int main() { return 0; }

// CHECK-STDERR:
// CHECK: use_without_name.c:2:5: 2171:
// CHECK: use_without_name.c:3:5: 2171:
