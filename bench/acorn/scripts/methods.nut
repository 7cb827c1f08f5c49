// Method calls on an instance that update its fields.
class Point {
  x = 0;
  y = 0;
  function move(dx, dy) { x += dx; y += dy; return this; }
}
local p = Point();
for (local i = 0; i < 1000000; i++) p.move(1, i & 3);
return p.x + p.y;
