/*
 * blink.c: toggles an LED on port A and reports each change on serial
 * port A. A small program for the preprocess driver: it names a library of
 * the test set with #use and leans on macros and conditional compilation.
 */
#use "Serial.lib"

#define LED_PORT    0x30
#define LED_BIT     3
#define BIT(n)      (1 << (n))
#define TOGGLE(v, n) ((v) ^ BIT(n))
#define DELAY_MS    250

#ifndef BAUD
#define BAUD 19200L
#endif

int main()
{
    int led;

    serAopen(BAUD);
    led = 0;
    for (;;) {
        led = TOGGLE(led, LED_BIT);
        WrPortI(LED_PORT, NULL, led);
#if DELAY_MS > 100
        serAputc(led & BIT(LED_BIT) ? '1' : '0');
#endif
    }
}
