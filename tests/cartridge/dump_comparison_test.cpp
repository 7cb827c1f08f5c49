// Where two reads differ, and the ranges read again until two reads agree, without a dumper.
#include "differing_ranges.h"
#include "range_rereads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <utility>
#include <string>
#include <vector>

// Lets gtest show a ByteRange in failure messages as its range_text.
void PrintTo(const ByteRange &range, std::ostream *out) {
    *out << range_text(range).toStdString();
}

namespace {

using Bytes = std::vector<uint8_t>;
using Ranges = std::vector<ByteRange>;

// 64 bytes of 0, with `differing` positions set to 1.
Bytes with_differences(std::initializer_list<int> differing) {
    Bytes bytes(64, 0);
    for (int at : differing)
        bytes[static_cast<size_t>(at)] = 1;
    return bytes;
}

TEST(DifferingRanges, JoinNeighboursAndBytesAtMostTheGapApart) {
    // Each case lists the differing positions of a 64-byte buffer compared with zeros, the join
    // gap and the inclusive ranges expected; two differing bytes with n equal bytes between them
    // share a range only when n is at most join, so 5 and 9, with three equal bytes between, stay
    // apart with join 2 and merge with join 3.
    struct Case {
        const char *what;
        std::initializer_list<int> differing;
        int join;
        Ranges ranges;
    } cases[] = {
        {"equal", {}, 0, {}},
        {"one byte", {5}, 0, {{5, 5}}},
        {"neighbours", {5, 6, 7}, 0, {{5, 7}}},
        {"a gap of one", {5, 7}, 0, {{5, 5}, {7, 7}}},
        {"a gap of one joined", {5, 7}, 1, {{5, 7}}},
        {"a gap of three, join two", {5, 9, 10}, 2, {{5, 5}, {9, 10}}},
        {"a gap of three, join three", {5, 9, 10}, 3, {{5, 10}}},
        {"first and last bytes", {0, 63}, 0, {{0, 0}, {63, 63}}},
        {"everything", {}, 0, {{0, 63}}},
    };
    for (const Case &c : cases) {
        const Bytes a(64, 0);
        // The "everything" case lists no positions but compares against a buffer of all 9s, so
        // every byte differs and the single range is 0..63.
        const Bytes b =
            std::string(c.what) == "everything" ? Bytes(64, 9) : with_differences(c.differing);
        EXPECT_EQ(differing_ranges(a.data(), b.data(), 64, c.join), c.ranges) << c.what;
    }
}

TEST(DifferingRanges, TextIsHexFromFirstToLast) {
    // At least six upper-case hex digits, widening for larger addresses as the second line shows.
    EXPECT_EQ(range_text({0x1100, 0x11FF}), "0x001100-0x0011FF");
    EXPECT_EQ(range_text({0x4A0000, 0x1234567}), "0x4A0000-0x1234567");
}

// A bus whose reads are `reading`; its writes are all taken.
struct FunctionBus final : CartridgeBus {
    explicit FunctionBus(std::function<int32_t(int32_t, uint8_t *, uint32_t)> reading)
        : reading(std::move(reading)) {}
    int32_t read(int32_t address, uint8_t *into, uint32_t length) override {
        return reading(address, into, length);
    }
    bool write(const int32_t *, const int32_t *, int32_t) override { return true; }

    std::function<int32_t(int32_t, uint8_t *, uint32_t)> reading;
};

// A cartridge that shows `rom` from bus address `base` on, whose bytes at the image positions
// `unstable` read differently until `wrong` reads have touched them. It keeps every read it
// served as (address, length).
struct FakeCartridge final : CartridgeBus {
    FakeCartridge(Bytes rom, int32_t base, ByteRange unstable, int wrong)
        : rom(std::move(rom)), base(base), unstable(unstable), wrong(wrong) {}

    int32_t read(int32_t address, uint8_t *into, uint32_t length) override {
        served.emplace_back(address, length);
        bool touches = false;
        for (uint32_t i = 0; i < length; ++i) {
            const int at = address - base + static_cast<int>(i);
            into[i] = rom[static_cast<size_t>(at)];
            // Each read that touches the unstable span flips those bytes by 1 + touched, so the
            // first `wrong` such reads differ from the ROM and from one another, and later reads
            // are right.
            if (at >= unstable.first && at <= unstable.last && touched < wrong) {
                into[i] ^= static_cast<uint8_t>(1 + touched);
                touches = true;
            }
        }
        // touched counts reads, not bytes.
        touched += touches;
        return static_cast<int32_t>(length);
    }
    bool write(const int32_t *, const int32_t *, int32_t) override { return true; }

    Bytes whole_read() {
        Bytes bytes(rom.size());
        // Goes through read, so whole reads count towards touched and are logged in served.
        read(base, bytes.data(), static_cast<uint32_t>(rom.size()));
        return bytes;
    }

    Bytes rom;
    int32_t base;
    ByteRange unstable;
    int wrong;
    int touched = 0;
    std::vector<std::pair<int32_t, uint32_t>> served;
};

Bytes numbered(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    return bytes;
}

// The script reads 4 KiB pieces from bus address 0x10000 on; the range 0x0F80..0x1090 spans
// two of them.
TEST(RangeRereads, ReadsOnlyTheSectorsOfOpenRangesInEachPieceOfTheScript) {
    // With wrong = 2, both whole reads below are wrong and disagree inside the unstable span.
    FakeCartridge cart(numbered(0x4000), 0x10000, {0x0F80, 0x1090}, 2);
    const Bytes first = cart.whole_read();
    const Bytes second = cart.whole_read();
    const Ranges ranges = differing_ranges(first.data(), second.data(), 0x4000, 512);
    ASSERT_EQ(ranges, (Ranges{{0x0F80, 0x1090}}));

    RangeRereads again(ranges, first.data(), second.data(), cart);
    Bytes pass(0x4000);
    cart.served.clear();
    again.begin_pass();
    for (int piece = 0; piece < 4; ++piece)
        EXPECT_EQ(again.read(0x10000 + piece * 0x1000, pass.data() + piece * 0x1000, 0x1000),
                  0x1000);
    // The range covers image offsets 0x0F80..0x1090; taken in 512-byte sectors that is
    // 0xE00..0xFFF in the first 4 KiB piece and 0x1000..0x11FF in the second, each fetched during
    // its own piece, while the other two pieces ask the bus for nothing yet still report 0x1000
    // bytes.
    EXPECT_EQ(cart.served,
              (std::vector<std::pair<int32_t, uint32_t>>{{0x10E00, 0x200}, {0x11000, 0x200}}));
    // The third read is the first right one, so it matches neither earlier read and nothing is
    // agreed yet.
    EXPECT_EQ(again.end_pass(), Ranges{});
    // The third read was right, the fourth agrees with it.
    again.begin_pass();
    for (int piece = 0; piece < 4; ++piece)
        again.read(0x10000 + piece * 0x1000, pass.data() + piece * 0x1000, 0x1000);
    EXPECT_EQ(again.end_pass(), ranges);
    EXPECT_TRUE(again.open_ranges().empty());

    Bytes image = first;
    // apply writes the agreed bytes over the first image, whose span held flipped bytes, leaving
    // exactly the ROM.
    again.apply(image.data());
    EXPECT_EQ(image, cart.rom);
}

TEST(RangeRereads, RangesInOneSectorAreReadTogetherAndAgreedOnEachItsOwn) {
    const Bytes rom = numbered(0x1000);
    Bytes first = rom, second = rom;
    // 0x210 differs once; 0x300 differs every time.
    first[0x210] ^= 1;
    first[0x300] ^= 1;
    second[0x300] ^= 2;
    const Ranges ranges{{0x210, 0x210}, {0x300, 0x300}};
    int reads = 0;
    // flip grows on every read, so 0x300 never reads the same way twice.
    uint8_t flip = 3;
    FunctionBus bus([&](int32_t address, uint8_t *into, uint32_t length) {
        ++reads;
        std::copy(rom.begin() + address, rom.begin() + address + length, into);
        if (address <= 0x300 && 0x300 < address + static_cast<int32_t>(length))
            into[0x300 - address] ^= flip++;
        return static_cast<int32_t>(length);
    });
    RangeRereads again(ranges, first.data(), second.data(), bus);

    Bytes bytes(0x1000);
    for (int pass = 0; pass < 2; ++pass) {
        again.begin_pass();
        EXPECT_EQ(again.read(0, bytes.data(), 0x1000), 0x1000);
        const Ranges agreed = again.end_pass();
        // On the first pass 0x210 reads as `second` holds it and is agreed; 0x300 never is.
        EXPECT_EQ(agreed, (pass == 0 ? Ranges{{0x210, 0x210}} : Ranges{}));
    }
    // Both ranges lie in the sector 0x200..0x3FF, so each pass makes a single bus read.
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(again.open_ranges(), (Ranges{{0x300, 0x300}}));
}

TEST(RangeRereads, AShortReadSaysHowFarItGotAndGivesTheRangeNoRead) {
    const Bytes rom = numbered(0x1000);
    Bytes first = rom;
    first[0x500] ^= 1;
    // The bus delivers nothing on every read.
    FunctionBus failing([](int32_t, uint8_t *, uint32_t) { return 0; });
    RangeRereads again({{0x500, 0x500}}, first.data(), rom.data(), failing);
    again.begin_pass();
    Bytes bytes(0x1000);
    // 0x400 is where the sector holding 0x500 begins, so the read reports the bytes before the
    // failed sector as done.
    EXPECT_EQ(again.read(0, bytes.data(), 0x1000), 0x400);
    EXPECT_TRUE(again.end_pass().empty());
    EXPECT_EQ(again.open_ranges(), (Ranges{{0x500, 0x500}}));
}

} // namespace
