// error: stack overflow
function s() { [2, 1].sort(function(a, b) { s(); return 0; }); }
s();
