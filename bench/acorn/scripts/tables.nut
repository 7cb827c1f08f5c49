// Table inserts and lookups with integer and string keys.
local t = {};
for (local i = 0; i < 200000; i++) t[i] <- i * 2;
local names = [];
for (local i = 0; i < 1000; i++) names.append("key" + i);
local s = 0;
for (local i = 0; i < 200000; i++) s += t[i];
local named = {};
for (local r = 0; r < 100; r++)
  foreach (i, n in names) named[n] <- (n in named) ? named[n] + i : i;
foreach (n in names) s += named[n];
return s;
