/* A common area (#begincommon to #endcommon) filled, then a deep recursion
 * that uses much of the stack, then read back: the common area lies in the
 * free area of the memory map, away from the stack. Its settings file gives
 * the free area its room. */
#use "Exec.lib"
#useix

#begincommon
int kept[8];
char flag;
#endcommon

int plain[2];

int depth(int n)
{
	int pad[4];
	pad[0] = n;
	pad[3] = n + 1;
	if (n == 0) return 0;
	return depth(n - 1) + pad[3] - pad[0];
}

main()
{
	int i;

	for (i = 0; i < 8; i++) kept[i] = i * 1111 + 7;
	flag = 0x5A;
	plain[0] = 1;
	plain[1] = 2;

	ASSERT(depth(150) == 150);

	for (i = 0; i < 8; i++) ASSERT(kept[i] == i * 1111 + 7);
	ASSERT(flag == 0x5A);
	ASSERT(plain[0] == 1 && plain[1] == 2);
	/* Apart from the program's own variables. */
	ASSERT((char *)kept > (char *)plain + 3 || (char *)kept + 16 < (char *)plain);
}
