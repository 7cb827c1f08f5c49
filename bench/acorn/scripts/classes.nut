// Class hierarchies: constructors chained through base calls, overridden methods calling base
// methods, and many instances.
class Shape {
  id = 0;
  constructor(i) { id = i; }
  function area() { return 0; }
  function weight() { return area() + id; }
}
class Rect extends Shape {
  w = 0;
  h = 0;
  constructor(i, a, b) { base.constructor(i); w = a; h = b; }
  function area() { return w * h; }
}
class Square extends Rect {
  constructor(i, a) { base.constructor(i, a, a); }
  function weight() { return base.weight() * 2; }
}
class Circle extends Shape {
  r = 0;
  constructor(i, a) { base.constructor(i); r = a; }
  function area() { return 3 * r * r; }
}
local shapes = [];
for (local i = 0; i < 100000; i++) {
  local k = i % 3;
  if (k == 0) shapes.append(Rect(i, i & 7, i & 15));
  else if (k == 1) shapes.append(Square(i, i & 7));
  else shapes.append(Circle(i, i & 3));
}
local s = 0;
for (local r = 0; r < 10; r++)
  foreach (sh in shapes) s += sh.weight();
local n = 0;
foreach (sh in shapes) if (sh instanceof Rect) n++;
return s + n;
