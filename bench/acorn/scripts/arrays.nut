// Array appends, indexing and sorting.
local a = [];
for (local i = 0; i < 300000; i++) a.append((i * 7919) % 100003);
a.sort();
local s = 0;
for (local i = 0; i < a.len(); i++) s += a[i] * (i & 15);
return s;
