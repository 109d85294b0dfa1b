/* #use with nothing after it, or an empty quoted name. */
#use
#use   ""
int main() { return 0; }
