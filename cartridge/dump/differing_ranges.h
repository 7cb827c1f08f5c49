// Where two reads of the same bytes differ, as ranges of positions in the dump.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

struct ByteRange {
    // The first and the last position of the range, both inside it.
    int first = 0;
    int last = 0;

    int size() const { return last - first + 1; }
    bool operator==(const ByteRange &other) const {
        return first == other.first && last == other.last;
    }
};

// The ranges in which the `size` bytes of `a` and `b` differ, in order. Each begins and ends
// with a differing byte; differing bytes with at most `join` equal bytes between them share a
// range (0: only neighbours do).
std::vector<ByteRange> differing_ranges(const uint8_t *a, const uint8_t *b, int size, int join);

// The range as the console shows it: "0x001000-0x0010FF".
QString range_text(const ByteRange &range);
