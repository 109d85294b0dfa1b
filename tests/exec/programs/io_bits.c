/* The I/O bit routines on internal registers and external ports, with
 * constant and variable bit numbers (a bit number of 8 or more reaches the
 * port n / 8 on); each change is read back through the port itself. */
#use "Exec.lib"
#useix

int bitno, value;
unsigned port;

int read_internal_20();
int read_external_4001();
#asm
read_internal_20::
	in0 l, (0x20)
	ld h, 0
	ret
read_external_4001::
	ld bc, 0x4001
	in l, (c)
	ld h, 0
	ret
#endasm

main()
{
	ESET(0x4000, 3);
	ASSERT(EBIT(0x4000, 3) == 1);
	ASSERT(EBIT(0x4000, 2) == 0);
	port = 0x4000;
	bitno = 10;
	ESET(port, bitno);
	ASSERT(read_external_4001() == 0x04);
	ASSERT(EBIT(0x4001, 2) == 1);
	ESET(0x4001, 7);
	ASSERT(read_external_4001() == 0x84);
	ERES(port, bitno);
	ASSERT(read_external_4001() == 0x80);
	ERES(0x4000, 3);
	ASSERT(EBIT(port, 3) == 0);

	ISET(0x20, 0);
	ISET(0x20, 6);
	ASSERT(read_internal_20() == 0x41);
	ASSERT(IBIT(0x20, 6) == 1);
	ASSERT(IBIT(0x20, 5) == 0);
	bitno = 6;
	IRES(0x20, bitno);
	ASSERT(read_internal_20() == 0x01);
	value = IBIT(0x20, 0) + IBIT(0x20, 1);
	ASSERT(value == 1);
}
