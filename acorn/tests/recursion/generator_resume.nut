// error: stack overflow
function g(n) { local inner = g(n + 1); yield resume inner; }
resume g(0);
