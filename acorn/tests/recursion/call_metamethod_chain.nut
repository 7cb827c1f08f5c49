// error: stack overflow
local t = {};
t.setdelegate({ _call = t });
t();
