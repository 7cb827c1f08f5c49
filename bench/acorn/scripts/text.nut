// Text building: numbers to text, concatenation, slicing, searching and case change.
local total = 0;
for (local i = 0; i < 50000; i++) {
  local t = "Item_" + i + "_" + (i * 0.25);
  local u = t.toupper();
  local l = t.tolower();
  local p = u.find("_");
  local q = t.find("_", p + 1);
  local digits = t.slice(p + 1, q);
  total += digits.tointeger() + l.len() + q + (u.find("ITEM") == 0 ? 1 : 0);
  total += l.slice(-3).len() + i.tostring().len();
}
return total;
