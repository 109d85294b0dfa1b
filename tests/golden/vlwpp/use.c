/* #use of a test library: its module headers follow the #use line; with
   --need, the bodies of the modules that define the names follow the program. */
#use "Serial.lib"
int main()
{
    return abs(-3);
}
