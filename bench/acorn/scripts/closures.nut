// Closures over locals, a generator, and map/filter/reduce with small function literals.
function counter() {
  local n = 0;
  return function() { n += 1; return n; };
}
function adder(k) { return @(x) x + k; }
function range(n) { for (local i = 0; i < n; i++) yield i; }
local s = 0;
local c = counter();
for (local i = 0; i < 1000000; i++) s += c();
local add3 = adder(3);
for (local i = 0; i < 1000000; i++) s += add3(i);
foreach (v in range(1000000)) s += v & 7;
local a = [];
for (local i = 0; i < 1000; i++) a.append(i);
for (local r = 0; r < 300; r++) {
  local b = a.map(@(x) x * 3 + r).filter(@(i, x) (x & 1) == 0);
  s += b.reduce(@(p, x) p + x);
}
return s;
