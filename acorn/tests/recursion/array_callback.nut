// error: stack overflow
function g(n) { return [n].map(@(x) g(x + 1)); }
g(0);
