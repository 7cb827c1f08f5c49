// error: stack overflow
class I { function _nexti(i) { foreach (x in this) {} return null; } }
foreach (x in I()) {}
