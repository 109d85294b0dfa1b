/* Two pending names of one module and a name given twice: each module body
   is read once. */
#use "Serial.lib"
int main() { serAopen(9600); return serAputc('x'); }
