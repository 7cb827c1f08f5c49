/*
 * Walks two equal-length buffers once, turning differing bytes into inclusive ranges and merging
 * near ones, and formats a range as padded hex positions.
 */
#include "differing_ranges.h"

std::vector<ByteRange> differing_ranges(const uint8_t *a, const uint8_t *b, int size, int join) {
    std::vector<ByteRange> ranges;
    for (int i = 0; i < size; ++i) {
        if (a[i] == b[i])
            continue;
        // The gap is the count of equal bytes between them: last 10, i 14 gives 3, so join 3
        // merges and join 2 starts a new range.
        if (!ranges.empty() && i - ranges.back().last - 1 <= join)
            ranges.back().last = i;
        else
            ranges.push_back({i, i});
    }
    return ranges;
}

QString range_text(const ByteRange &range) {
    // Pads to at least six uppercase digits: 4096 becomes 0x001000.
    const auto hex = [](int position) {
        return QStringLiteral("0x%1").arg(QString::number(position, 16).toUpper(), 6,
                                          QLatin1Char('0'));
    };
    return hex(range.first) + QLatin1Char('-') + hex(range.last);
}
