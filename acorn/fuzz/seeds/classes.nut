class Base { x = 1; constructor(v) { x = v; } function get() { return x; } static s = 3; }
class Derived extends Base { function get() { return base.get() * 2; } function _add(o) { return x + o.x; } }
local d = Derived(4);
print(d.get() + (d + Derived(1)) + Derived.s + (d instanceof Base ? 1 : 0));
