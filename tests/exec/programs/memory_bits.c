/* BIT, RES and SET on memory with a bit number held in a variable (a call
 * of the library function of that name) give what the constant forms (one
 * instruction each) give, for bits in the first byte and bits further on. */
#use "Exec.lib"
#useix

unsigned char bytes[4];
unsigned char expected[4];
int n, i;

void clear_all()
{
	for (i = 0; i < 4; i++) {
		bytes[i] = 0;
		expected[i] = 0;
	}
}

int same()
{
	for (i = 0; i < 4; i++)
		if (bytes[i] != expected[i])
			return 0;
	return 1;
}

main()
{
	/* Every bit of the four bytes: set, tested, then cleared alone. */
	for (n = 0; n < 32; n++) {
		clear_all();
		SET(bytes, n);
		expected[n >> 3] = 1 << (n & 7);
		ASSERT(same());
		ASSERT(BIT(bytes, n) == 1);
		ASSERT(BIT(bytes, n ^ 1) == 0);
		bytes[0] = bytes[1] = bytes[2] = bytes[3] = 0xFF;
		RES(bytes, n);
		expected[0] = expected[1] = expected[2] = expected[3] = 0xFF;
		expected[n >> 3] &= ~(1 << (n & 7));
		ASSERT(same());
		ASSERT(BIT(bytes, n) == 0);
	}

	/* The variable forms against the constant ones on the same byte. */
	clear_all();
	SET(expected, 0);
	SET(expected, 7);
	SET(expected, 12);
	SET(expected, 31);
	n = 0;
	SET(bytes, n);
	n = 7;
	SET(bytes, n);
	n = 12;
	SET(bytes, n);
	n = 31;
	SET(bytes, n);
	ASSERT(same());
	ASSERT(expected[0] == 0x81 && expected[1] == 0x10 && expected[3] == 0x80);
	n = 12;
	ASSERT(BIT(bytes, n) == BIT(expected, 12));
	n = 13;
	ASSERT(BIT(bytes, n) == BIT(expected, 13));
	RES(expected, 7);
	n = 7;
	RES(bytes, n);
	ASSERT(same());
	ASSERT(BIT(bytes, n) == 0 && BIT(expected, 7) == 0);
}
