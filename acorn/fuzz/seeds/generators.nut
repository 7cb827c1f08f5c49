function gen(n) { for (local i = 0; i < n; i++) yield i * i; return "done"; }
foreach (v in gen(5)) print(v + " ");
local t = newthread(function(a) { local b = suspend(a + 1); return b * 2; });
print(t.call(1) + " " + t.wakeup(10) + " " + t.getstatus());
