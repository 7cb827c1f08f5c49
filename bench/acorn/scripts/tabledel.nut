// Table string keys: inserts, deletes and lookups that fall through to a delegate.
local keys = [];
for (local i = 0; i < 2000; i++) keys.append("k" + i);
local shared = {};
for (local i = 0; i < 2000; i += 2) shared[keys[i]] <- i;
local t = {};
t.setdelegate(shared);
local s = 0;
for (local r = 0; r < 100; r++) {
  for (local i = 1; i < 2000; i += 2) t[keys[i]] <- i + r;
  foreach (k in keys) s += t[k];
  for (local i = 1; i < 2000; i += 4) delete t[keys[i]];
  for (local i = 3; i < 2000; i += 4) delete t[keys[i]];
}
return s + t.len();
