// Mapper-style byte work on a 256 KiB image: bytes made with shifts and masks, little-endian
// 16-bit words summed, and a checksum per 16 KiB bank.
local size = 262144;
local rom = array(size, 0);
local x = 12345;
for (local i = 0; i < size; i++) {
  x = (x * 1103515245 + 12345) & 0x7fffffff;
  rom[i] = (x >> 16) & 0xff;
}
local sum = 0;
for (local pass = 0; pass < 16; pass++) {
  for (local i = 0; i < size; i += 2) {
    local w = rom[i] | (rom[i + 1] << 8);
    sum += w ^ (pass << 3);
  }
}
local banks = 0;
for (local b = 0; b < size; b += 0x4000) {
  local c = 0;
  for (local i = b; i < b + 0x4000; i++) c = (c + rom[i]) & 0xff;
  banks = (banks << 1) ^ c;
}
return sum + banks;
