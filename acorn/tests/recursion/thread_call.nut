// error: stack overflow
function f() { return newthread(f).call(); }
f();
