local t = { a = 1, ["b"] = 2, "c": 3, nested = { list = [1, 2.5, "s", null, true] } };
t.d <- t.a + t.b;
delete t.a;
local keys = [];
foreach (k, v in t) keys.append(k);
keys.sort();
t.setdelegate({ _get = @(k) "missing " + k });
print(keys.len() + t.zzz + ("d" in t) + t.rawin("a") + clone t.nested.list);
