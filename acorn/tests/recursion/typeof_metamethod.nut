// error: stack overflow
class T { function _typeof() { return typeof this; } }
print(typeof T());
