// HOMEBREW: new boards made for home-made games. What this script assumes of them:
// - the ROM is wired straight from address 0 for the first 4 MiB;
// - a board of more than 4 MiB banks the rest like the Sega mapper of Super Street Fighter II
//   (window w of 512 KiB at 0x080000 * w, its bank register at 0xA130F1 + 2 * w), the layout
//   that home-made games over 4 MiB are written for;
// - save RAM, where the board has it, sits at 0x200000 behind the register at 0xA130F1, and
//   some boards switch it in at power-up; the ROM dump switches it out first so that the ROM,
//   not the save RAM, is read at 0x200000.
//
// Every cpu_read is one trip to the dumper, so the data is read in large pieces. Addresses and
// lengths stay multiples of 512: the dumper serves whole sectors only.

const CHUNK = 0x100000;        // bytes per cpu_read
const BANK_SIZE = 0x80000;
const WINDOWS = 8;
const LAST_WINDOW = 0x380000;   // address of window 7
const LAST_REGISTER = 0xA130FF; // bank register of window 7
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

    local straight = WINDOWS * BANK_SIZE;
    if (size < straight)
        straight = size;
    read_span(d, 0, straight);

    if (size <= straight)
        return;
    local done = straight;
    local bank = WINDOWS;
    while (done < size) {
        local piece = size - done;
        if (piece > BANK_SIZE)
            piece = BANK_SIZE;
        cpu_write(d, LAST_REGISTER, bank);
        read_span(d, LAST_WINDOW, piece);
        done += piece;
        bank += 1;
    }
    cpu_write(d, LAST_REGISTER, WINDOWS - 1);
}

function save_dump(d, size, length) {
    cpu_write(d, SAVE_REGISTER, 1);
    read_span(d, SAVE_ADDRESS, size);
    cpu_write(d, SAVE_REGISTER, 0);
}
