// Integer arithmetic in a counted loop, wrapping at 32 bits.
local s = 0;
for (local i = 0; i < 5000000; i++) s += (i * 3) ^ (i >> 2);
return s;
