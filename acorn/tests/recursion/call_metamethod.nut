// error: stack overflow
class F { function _call(self, x) { local me = this; return [x].map(@(y) me(y)); } }
F()(1);
