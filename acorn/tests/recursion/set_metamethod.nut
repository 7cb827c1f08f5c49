// error: stack overflow
class P { function _set(k, v) { this[k + "x"] = v; } }
P().a = 1;
