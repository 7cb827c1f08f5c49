// error: stack overflow
function f() { return f.pcall(this); }
f();
