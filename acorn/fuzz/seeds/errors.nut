enum Color { red, green = 10, blue }
const LIMIT = 3;
try { throw { code = Color.blue }; } catch (e) { print(e.code); }
try { local x = 1 / 0; } catch (e) { print(e); }
local s = "abc";
switch (s.len()) { case LIMIT: print(s.toupper().slice(1) + s.find("c")); break; default: print("no"); }
local w = [1].weakref();
print(typeof w + (1 <=> 2) + (0x7fffffff + 1) + (-7 % 3) + (1 << 33) + 2.5e3);
