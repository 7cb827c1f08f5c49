// error: stack overflow
class S { function _tostring() { print(this); return "s"; } }
print(S());
