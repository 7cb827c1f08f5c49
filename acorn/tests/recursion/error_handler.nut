// error: stack overflow
function fail() { throw "fail"; }
seterrorhandler(function(e) { fail.call(this); });
function f() { return f.call(this); }
f();
