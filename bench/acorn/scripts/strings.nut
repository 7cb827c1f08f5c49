// Building a string piece by piece (each + makes a new string).
local s = "";
for (local i = 0; i < 10000; i++) s += i % 10;
local sum = 0;
for (local i = 0; i < s.len(); i += 7) sum += s[i];
return s.len() + sum;
