/*
 * Implements the bus that reads only the differing ranges of a two-read ROM dump. The constructor
 * keeps each range's bytes from both dumps as its first two reads. Each pass must go begin_pass,
 * then the script's reads, then end_pass. begin_pass clears every range's current read. read
 * copies the sector-aligned spans it fetches into those current reads. end_pass marks a range
 * agreed when its wholly covered current read equals any earlier read. apply then copies each
 * agreed range's last read into the image.
 */
#include "range_rereads.h"

#include "device_protocol.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Fetches are whole sectors, so span edges are rounded to this size.
constexpr int64_t sector = static_cast<int64_t>(protocol::read_sector_size);

// A stretch of a cpu_read, in bytes from its start: [begin, end).
struct Span {
    int64_t begin;
    int64_t end;
};

} // namespace

RangeRereads::RangeRereads(std::vector<ByteRange> ranges, const uint8_t *first,
                           const uint8_t *second, CartridgeBus &bus)
    : bus(bus) {
    for (const ByteRange &range : ranges) {
        Entry entry;
        entry.range = range;
        // range.last is inclusive, hence the +1 for the end of the copied bytes.
        entry.reads.emplace_back(first + range.first, first + range.last + 1);
        entry.reads.emplace_back(second + range.first, second + range.last + 1);
        entries.push_back(std::move(entry));
    }
}

void RangeRereads::begin_pass() {
    for (Entry &entry : entries) {
        // Zeroing current and covered means a pass that skips part of a range leaves covered
        // short, and end_pass then ignores that range.
        entry.current.assign(static_cast<size_t>(entry.range.size()), 0);
        entry.covered = 0;
    }
    position = 0;
}

int32_t RangeRereads::read(int32_t address, uint8_t *into, uint32_t length) {
    const int64_t start = position;
    const int64_t end = start + length;
    // The sectors wanted, in order and merged where they touch.
    std::vector<Span> spans;
    for (const Entry &entry : entries) {
        if (entry.agreed || entry.range.last < start || entry.range.first >= end)
            continue;
        // If a sector were 0x200, a cpu_read at position 0x1000 of 0x800 bytes and a range
        // 0x1250..0x1300 would give from 0x250 and to 0x301. The span is then 0x200..0x400, capped
        // at the read's length.
        const int64_t from = std::max<int64_t>(entry.range.first, start) - start;
        const int64_t to = std::min<int64_t>(entry.range.last + 1, end) - start;
        const Span span{from / sector * sector,
                        std::min(end - start, (to + sector - 1) / sector * sector)};
        // A span that starts at or before the end of the previous one is merged into it, so a
        // sector shared by two ranges is fetched once.
        if (!spans.empty() && span.begin <= spans.back().end)
            spans.back().end = std::max(spans.back().end, span.end);
        else
            spans.push_back(span);
    }

    for (const Span &span : spans) {
        const uint32_t count = static_cast<uint32_t>(span.end - span.begin);
        const int32_t delivered =
            bus.read(static_cast<int32_t>(address + span.begin), into + span.begin, count);
        // On a short read, the count returned reaches the failed span's start plus what it
        // delivered. position advances by the same amount, so it stays in step with the script.
        if (delivered < static_cast<int32_t>(count)) {
            const int32_t got = static_cast<int32_t>(span.begin + std::max(delivered, 0));
            position += got;
            return got;
        }
        // Only the part of each range inside this span is copied, at its offset within the range;
        // covered adds those bytes.
        for (Entry &entry : entries) {
            if (entry.agreed)
                continue;
            const int64_t from = std::max<int64_t>(entry.range.first, start + span.begin);
            const int64_t to = std::min<int64_t>(entry.range.last + 1, start + span.end);
            if (from >= to)
                continue;
            std::memcpy(entry.current.data() + (from - entry.range.first), into + (from - start),
                        static_cast<size_t>(to - from));
            entry.covered += static_cast<int>(to - from);
        }
    }
    // Bytes between spans are never fetched, yet the whole length is reported so the script goes
    // on as after a full read.
    position = end;
    return static_cast<int32_t>(length);
}

bool RangeRereads::write(const int32_t *addresses, const int32_t *values, int32_t count) {
    return bus.write(addresses, values, count);
}

std::vector<ByteRange> RangeRereads::end_pass() {
    std::vector<ByteRange> agreed;
    for (Entry &entry : entries) {
        // A range the pass did not read whole gives no read to compare.
        if (entry.agreed || entry.covered != entry.range.size())
            continue;
        // The current read is appended even when it agrees, which makes it the last read, the one
        // apply copies. A read that disagrees becomes one more read that a later pass may match.
        if (std::find(entry.reads.begin(), entry.reads.end(), entry.current) != entry.reads.end()) {
            entry.agreed = true;
            agreed.push_back(entry.range);
        }
        entry.reads.push_back(entry.current);
    }
    return agreed;
}

std::vector<ByteRange> RangeRereads::open_ranges() const {
    std::vector<ByteRange> open;
    for (const Entry &entry : entries)
        if (!entry.agreed)
            open.push_back(entry.range);
    return open;
}

// The image must reach at least to the end of the furthest range.
void RangeRereads::apply(uint8_t *image) const {
    for (const Entry &entry : entries)
        if (entry.agreed)
            std::memcpy(image + entry.range.first, entry.reads.back().data(),
                        entry.reads.back().size());
}
