// NORMAL: a cartridge whose ROM is wired straight from address 0 (up to 4 MiB), with battery
// save RAM at 0x200000 that is switched in by the register at 0xA130F1. Boards of more than
// 2 MiB switch their save RAM in at power-up, over the ROM; the ROM dump switches it out first.
//
// Every cpu_read is one trip to the dumper, so the data is read in large pieces. Addresses and
// lengths stay multiples of 512: the dumper serves whole sectors only.

const CHUNK = 0x100000;        // bytes per cpu_read
const SAVE_REGISTER = 0xA130F1; // bit 0: save RAM mapped in at SAVE_ADDRESS
const SAVE_ADDRESS = 0x200000;  // the dumper shows save byte n at SAVE_ADDRESS + n

// Appends `length` bytes from `address` on to the dump.
function read_span(d, address, length) {
    local done = 0;
    while (done < length) {
        local piece = length - done;
        if (piece > CHUNK)
            piece = CHUNK;
        cpu_read(d, address + done, piece);
        done += piece;
    }
}

function cpu_dump(d, size, length) {
    cpu_write(d, SAVE_REGISTER, 0);
    read_span(d, 0, size);
}

function save_dump(d, size, length) {
    cpu_write(d, SAVE_REGISTER, 1);
    read_span(d, SAVE_ADDRESS, size);
    cpu_write(d, SAVE_REGISTER, 0);
}
