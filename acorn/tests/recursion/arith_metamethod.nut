// error: stack overflow
class N { function _add(o) { return this + o; } }
print(N() + 1);
