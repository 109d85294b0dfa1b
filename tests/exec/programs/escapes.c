/* Escapes in character constants and string literals wherever an
 * expression stands: assignments, initialised globals, comparisons, case
 * labels, function arguments and strings passed to functions. */
#use "Exec.lib"
#useix

char c;
int r;
char *p;
int t = '\x41';

int code(char v)
{
	return v;
}

/* Counts up to the first zero byte, so an escape that produced a zero would cut the string short. */
int length(char *s)
{
	int n;
	n = 0;
	while (s[n]) n++;
	return n;
}

int at(char *s, int i)
{
	return s[i];
}

/* The labels mix escape forms: octal 101 is 65 ('A'), binary 11 is 3, and \q, which has no special
   meaning, is plain 'q'. */
int kind(char v)
{
	switch (v) {
	case '\x1b': return 1;
	case '\n': return 2;
	case '\101': return 3;
	case '\B11': return 4;
	case '\q': return 5;
	case '\xff': return 6;
	}
	return 0;
}

main()
{
	ASSERT(t == 65);
	c = '\x41';
	ASSERT(c == 65);
	c = '\xff';
	/* Widening gives 255 and not -1, since char is unsigned here. */
	r = c;
	ASSERT(r == 255);
	r = '\B101';
	ASSERT(r == 5);
	ASSERT('\q' == 'q');
	ASSERT('\101' == 65);
	ASSERT('\x7' == 7);
	ASSERT('\n' == 10 && '\t' == 9 && '\a' == 7 && '\b' == 8);
	ASSERT('\f' == 12 && '\r' == 13 && '\v' == 11);
	ASSERT('\\' == 92 && '\'' == 39 && '\"' == 34 && '\?' == 63);

	ASSERT(code('\xff') == 255);
	ASSERT(code('\x1b') == 27);
	ASSERT(code('\B1111') + code('\0') == 15);

	ASSERT(kind(27) == 1);
	ASSERT(kind(10) == 2);
	ASSERT(kind('A') == 3);
	ASSERT(kind(3) == 4);
	ASSERT(kind('q') == 5);
	ASSERT(kind(255) == 6);
	ASSERT(kind('\x20') == 0);

	/* The hex escape ends at '[', which is no hex digit, leaving four characters: 27, '[', '2' and
	   'J'. */
	ASSERT(length("\x1b[2J") == 4);
	ASSERT(at("\x1b[2J", 0) == 27);
	ASSERT(at("\x1b[2J", 1) == '[');
	ASSERT(at("\x1b[2J", 3) == 'J');
	ASSERT(at("\xff", 0) == 255);

	/* Each escape ends where the next backslash starts, so the six characters are 'a', 'B', 'C',
	   8, 'q' and one backslash. */
	p = "a\x42\103\B1000\q\\";
	ASSERT(length(p) == 6);
	ASSERT(p[0] == 'a' && p[1] == 'B' && p[2] == 'C');
	ASSERT(p[3] == 8 && p[4] == 'q' && p[5] == '\\');
}
