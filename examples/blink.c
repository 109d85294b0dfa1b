/*
 * blink.c: toggles an LED on port A and reports each change on serial
 * port A.
 */
#useix      /* locals through the IX frame: the Z180 reaches them only so */
#use "Serial.lib"

#define LED_PORT    0x30
#define LED_BIT     3
#define MASK(n)     (1 << (n))
#define TOGGLE(v, n) ((v) ^ MASK(n))
#define DELAY_MS    250

#ifndef BAUD
#define BAUD 19200L
#endif

char ledShadow;

void main()
{
    int led;

    serAopen(BAUD);
    led = 0;
    while (1) {
        led = TOGGLE(led, LED_BIT);
        WrPortI(LED_PORT, &ledShadow, led);
#if DELAY_MS > 100
        serAputc(led & MASK(LED_BIT) ? '1' : '0');
#endif
    }
}
