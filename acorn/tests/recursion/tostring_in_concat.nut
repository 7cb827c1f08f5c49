// error: stack overflow
class S { function _tostring() { return "<" + this + ">"; } }
print("" + S());
