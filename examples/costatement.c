/*
 * costatement.c: two costatements taking turns in the main loop; one
 * waits for a count, the other yields every time.
 */
int count, seen;

void main()
{
    count = 0;
    seen = 0;
    while (1) {
        costate {
            count = count + 1;
            waitfor(count > 10);
            count = 0;
        }
        costate {
            seen = seen + 1;
            yield;
        }
    }
}
