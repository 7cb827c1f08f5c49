// error: stack overflow
class K { function _cloned(original) { clone original; } }
clone K();
