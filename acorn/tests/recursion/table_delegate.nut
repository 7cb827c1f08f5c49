// error: stack overflow
local t = {}.setdelegate({ function _get(k) { return this[k + "x"]; } });
print(t.a);
