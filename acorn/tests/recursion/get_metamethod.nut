// error: stack overflow
class P { function _get(k) { return this[k + "x"]; } }
print(P().a);
