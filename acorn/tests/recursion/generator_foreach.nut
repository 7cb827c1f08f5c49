// error: stack overflow
function g() { foreach (x in g()) yield x; yield 1; }
foreach (x in g()) print(x);
