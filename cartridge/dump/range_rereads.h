// The ranges of a ROM dump whose first two reads differ, read again until two reads of each
// agree. A mapper script can read the cartridge only by running as a whole, since its bank
// writes set up what each read sees; so every further read of the ranges is one more run of the
// script, with this bus in the dumper's place: it passes the script's bus writes on, and of
// each cpu_read fetches only the sectors that hold bytes of ranges not yet agreed, with the
// banking that the script has just set up for them.
#pragma once

#include "cartridge_bus.h"
#include "differing_ranges.h"

#include <cstdint>
#include <vector>

class RangeRereads final : public CartridgeBus {
  public:
    // `ranges` are where the dumps `first` and `second` differ; the reads go to `bus`.
    RangeRereads(std::vector<ByteRange> ranges, const uint8_t *first, const uint8_t *second,
                 CartridgeBus &bus);

    // Starts one more read of the ranges not yet agreed.
    void begin_pass();
    // One cpu_read of the pass: `length` bytes at cartridge `address`, the next bytes of the
    // dump. Reads into `into` only the sectors, counted from `address`, that hold bytes of
    // ranges not yet agreed. Returns `length` when every one of them came (the other bytes are
    // not wanted); else how far the read got before a sector failed.
    int32_t read(int32_t address, uint8_t *into, uint32_t length) override;
    bool write(const int32_t *addresses, const int32_t *values, int32_t count) override;
    // Ends the pass: a range whose read in this pass equals an earlier read of it is agreed.
    // Returns the ranges agreed now.
    std::vector<ByteRange> end_pass();

    std::vector<ByteRange> open_ranges() const;
    // Puts the agreed bytes of every agreed range into the dump `image`.
    void apply(uint8_t *image) const;

  private:
    struct Entry {
        ByteRange range;
        // Every complete read of the range so far, the first two dumps' included.
        std::vector<std::vector<uint8_t>> reads;
        // The read of this pass and how many of its bytes have come.
        std::vector<uint8_t> current;
        int covered = 0;
        bool agreed = false;
    };

    std::vector<Entry> entries;
    CartridgeBus &bus;
    // Where in the dump the next read of the pass belongs: the bytes the pass has read so far,
    // as the script's fill position counts them.
    int64_t position = 0;
};
