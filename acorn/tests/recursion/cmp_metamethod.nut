// error: stack overflow
class C { function _cmp(o) { return this <=> o; } }
print(C() < C());
