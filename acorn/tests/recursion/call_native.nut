// error: stack overflow
function f() { return f.call(this); }
f();
