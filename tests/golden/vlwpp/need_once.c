/* Two pending names of one module and a name given twice: each module body
   is read once. */
#use "Serial.lib"
int main() { serAopen(9600); return serAputc('x'); }

// CHECK: SERIAL.lib:22:1: void serAopen(long baud)
// CHECK-NOT: SERIAL.lib:22:1:
// CHECK: SERIAL.lib:32:1: int serAgetc(void)
// CHECK-NOT: SERIAL.lib:22:1:
// CHECK-NOT: SERIAL.lib:32:1:
