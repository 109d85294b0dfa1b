x = 1;
a, b, c)
a + b
x = 1; y = 2;
a = b = c;
x + y * w)
x += 1, y;
f(x, y);
f();
a[i][j] = 0;
c ? x : y;
a ? b : c ? d : e;
(1 + 2) * 3;
-x * 2;
s.a->b++;
f(x).m;
(int)x;
sizeof(int);
waitfordone { f(); g() };
waitfordone { f(); g(); };
x = 1
a ? b;
x = 1 $ ;
x = 1 $;
x = "ab
x = 1 /* c
