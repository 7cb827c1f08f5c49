function counter(start = 0, ...) { local n = start; return { inc = @() ++n, get = function() { return n + vargv.len(); } }; }
local c = counter(5, 1, 2);
c.inc(); c.inc();
print(c.get().tostring() + [1, 2, 3].map(@(v) v * v).reduce(@(a, b) a + b));
