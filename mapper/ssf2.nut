// SSF2: the Sega mapper of Super Street Fighter II (40 Mbit and more). The 4 MiB address space
// is eight windows of 512 KiB; window w (1..7) shows the bank written to 0xA130F1 + 2 * w,
// window 0 always shows bank 0. At reset window w shows bank w, so the first 4 MiB read
// straight; every bank beyond is switched into the last window and read from there.
// Save RAM, where a board has it, sits at 0x200000 behind the register at 0xA130F1; the ROM
// dump switches it out first, in case the board switched it in at power-up.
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
    // Whatever ran before, the save RAM is out and windows 1..7 show banks 1..7 again.
    cpu_write(d, SAVE_REGISTER, 0, 0xA130F3, 1, 0xA130F5, 2, 0xA130F7, 3, 0xA130F9, 4,
                 0xA130FB, 5, 0xA130FD, 6, 0xA130FF, 7);

    local straight = WINDOWS * BANK_SIZE;
    if (size < straight)
        straight = size;
    read_span(d, 0, straight);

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
