// The Sonic & Knuckles lock-on in the device model and on the command line: the lock-on
// cartridge's ROM, the cartridge on top, the extra ROM and the top cartridge's save behind bit 0
// of 0xA130F1.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "sim/app/options.h"
#include "sim/demo/demo_cart.h"
#include "tests/sim/save_host.h"
#include "tests/sim/temp_file.h"

using namespace simtest;

namespace {

constexpr uint32_t kTop = 0x200000;
constexpr uint32_t kExtra = 0x300000;
constexpr std::size_t kExtraSize = 256u << 10;

Bytes demo(std::size_t size, uint32_t seed, const std::string &title, bool save = false) {
    sim::DemoCartOptions options;
    options.size = size;
    options.seed = seed;
    options.title = title;
    if (save)
        options.save_ram = sim::DemoSaveRamField{}; // 8 KiB on the odd bytes from 0x200001
    return sim::make_demo_cart(options);
}

Bytes extra_rom() {
    sim::DemoCartOptions options;
    options.size = kExtraSize;
    options.seed = 1;
    options.header = false;
    return sim::make_demo_cart(options);
}

Bytes part(const Bytes &bytes, std::size_t from, std::size_t length) {
    return Bytes(bytes.begin() + long(from), bytes.begin() + long(from + length));
}

Bytes repeated(const Bytes &bytes, unsigned times) {
    Bytes out;
    for (unsigned i = 0; i < times; ++i)
        out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

struct LockOn {
    Bytes knuckles = demo(2u << 20, 0, "SONIC & KNUCKLES");
    Bytes extra = extra_rom();
    Bytes top;

    sim::ModelConfig config() const {
        sim::ModelConfig c;
        c.rom = knuckles;
        c.lock_on_rom = extra;
        c.top_cart = top;
        return c;
    }
};

} // namespace

// The top cartridge shows its first 2 MiB only, and bit 0 swaps its upper half for the extra
// ROM, four times over; writing 0 or resetting the bus brings the top cartridge back.
TEST(LockOn, ShowsTheTopCartridgeAndBehindBitZeroTheExtraRom) {
    LockOn lock_on;
    lock_on.top = demo(4u << 20, 2, "TOP CARTRIDGE");
    sim::DeviceModel model(lock_on.config());
    const Bytes top_visible = part(lock_on.top, 0, 2u << 20);

    EXPECT_EQ(read_dump(model, 0, 2u << 20), lock_on.knuckles);
    EXPECT_EQ(read_dump(model, kTop, 2u << 20), top_visible);

    send(model, bus_write(0xA130F1, 1));
    EXPECT_TRUE(model.lock_on_extra_shown());
    EXPECT_EQ(read_dump(model, 0, 2u << 20), lock_on.knuckles);
    EXPECT_EQ(read_dump(model, kTop, 1u << 20), part(top_visible, 0, 1u << 20));
    EXPECT_EQ(read_dump(model, kExtra, 1u << 20), repeated(lock_on.extra, 4));

    const struct {
        const char *what;
        Bytes command;
    } hide[] = {{"0 to 0xA130F1", bus_write(0xA130F1, 0)},
                {"a word write of 0 to 0xA130F0", bus_write(0xA130F0, 0)},
                {"init_bus", init_bus()}};
    for (const auto &h : hide) {
        send(model, bus_write(0xA130F1, 1));
        send(model, h.command);
        EXPECT_EQ(read_dump(model, kExtra, 4096), part(top_visible, 1u << 20, 4096)) << h.what;
    }
}

// Nothing on top: open bus above the lock-on cartridge, the extra ROM still there on request.
TEST(LockOn, WithNothingOnTopReadsOpenBusAboveTheLockOn) {
    LockOn lock_on;
    sim::DeviceModel model(lock_on.config());
    EXPECT_EQ(read_dump(model, kTop, 2u << 20), Bytes(2u << 20, 0xFF));
    send(model, bus_write(0xA130F1, 1));
    EXPECT_EQ(read_dump(model, kTop, 1u << 20), Bytes(1u << 20, 0xFF));
    EXPECT_EQ(read_dump(model, kExtra + 3 * kExtraSize, kExtraSize), lock_on.extra);
}

// A Sonic 3-like cartridge on top: the same bit maps its save on the odd bytes from 0x200001,
// which keeps what was written while the top cartridge's ROM shows again; writes where the
// extra ROM shows do not reach the save.
TEST(LockOn, TheSameBitMapsTheTopCartridgesSave) {
    LockOn lock_on;
    lock_on.top = demo(2u << 20, 3, "SONIC THE HEDGEHOG 3", true);
    sim::ModelConfig config = lock_on.config();
    config.save_kind = saves::SaveKind::fram;
    config.save_size = 8192;
    sim::DeviceModel model(config);
    BusHost bus(model);

    Bytes save(8192);
    for (std::size_t n = 0; n < save.size(); ++n)
        save[n] = uint8_t(n * 7 + 1);
    bus.write(0xA130F1, 1);
    for (std::size_t n = 0; n < save.size(); ++n)
        bus.write(kTop + 1 + 2 * uint32_t(n), save[n]);
    bus.write(kExtra + 1, 0x00);
    EXPECT_EQ(bus.read(kTop, 8192), save);
    EXPECT_EQ(bus.read(kTop + 8192, 512), Bytes(512, 0xFF));
    EXPECT_EQ(bus.read(kExtra, kExtraSize), lock_on.extra);

    bus.write(0xA130F1, 0);
    EXPECT_EQ(bus.read(kTop, 2u << 20), lock_on.top);
    EXPECT_EQ(model.save_ram(), save);
}

TEST(LockOn, RefusesWhatNoLockOnIs) {
    LockOn lock_on;
    lock_on.top = demo(2u << 20, 2, "TOP CARTRIDGE");
    const struct {
        const char *what;
        void (*change)(sim::ModelConfig &);
    } cases[] = {
        {"an extra ROM of 128 KiB", [](sim::ModelConfig &c) { c.lock_on_rom.resize(128u << 10); }},
        {"an extra ROM of 512 KiB", [](sim::ModelConfig &c) { c.lock_on_rom.resize(512u << 10); }},
        {"a top cartridge without the extra ROM", [](sim::ModelConfig &c) { c.lock_on_rom = {}; }},
        {"its own ROM larger than 2 MiB", [](sim::ModelConfig &c) { c.rom.resize(4u << 20); }},
        {"the SSF2 mapper", [](sim::ModelConfig &c) { c.mapper = sim::Mapper::Ssf2; }},
        {"an EEPROM save", [](sim::ModelConfig &c) { c.save_kind = saves::SaveKind::eeprom; }},
        {"a save without a top cartridge",
         [](sim::ModelConfig &c) {
             c.top_cart = {};
             c.save_size = 8192;
         }},
        {"a save over the extra ROM", [](sim::ModelConfig &c) { c.save_size = 1u << 20; }},
    };
    EXPECT_NO_THROW(sim::DeviceModel{lock_on.config()});
    for (const auto &c : cases) {
        sim::ModelConfig config = lock_on.config();
        c.change(config);
        EXPECT_THROW(sim::validate(config), std::invalid_argument) << c.what;
    }
}

// On the command line the save comes from the top cartridge's header, not the lock-on's.
TEST(LockOn, CommandLineTakesTheSaveFromTheTopCartridge) {
    LockOn lock_on;
    const std::string knuckles = temp_file("lock_on_sk.md", lock_on.knuckles);
    const std::string extra = temp_file("lock_on_extra.bin", lock_on.extra);
    const std::string sonic3 =
        temp_file("lock_on_s3.md", demo(2u << 20, 3, "SONIC THE HEDGEHOG 3", true));
    const std::string plain = temp_file("lock_on_top.md", demo(1u << 20, 4, "TOP CARTRIDGE"));

    const sim::SimOptions with_save = sim::parse_options(
        {"--rom", knuckles, "--lock-on-rom", extra, "--top-cart", sonic3, "/mnt/x"});
    EXPECT_EQ(with_save.config.lock_on_rom, lock_on.extra);
    EXPECT_EQ(with_save.config.top_cart.size(), 2u << 20);
    EXPECT_EQ(with_save.config.save_size, 8192u);
    EXPECT_EQ(with_save.config.save_lane, saves::SaveLane::odd);

    const sim::SimOptions without =
        sim::parse_options({"--rom", sonic3, "--lock-on-rom", extra, "--top-cart", plain, "/m"});
    EXPECT_EQ(without.config.save_kind, saves::SaveKind::none);

    EXPECT_THROW(sim::parse_options({"--rom", knuckles, "--top-cart", sonic3, "/m"}),
                 std::invalid_argument);
    EXPECT_THROW(sim::parse_options({"--rom", knuckles, "--lock-on-rom", knuckles, "/m"}),
                 std::invalid_argument);
    const std::string usage = sim::kSimUsage;
    for (const char *option : {"  --lock-on-rom ", "  --top-cart "})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// Seeds make images that differ; an image without a header is filler from its first byte.
TEST(DemoCart, SeedsAndHeaderlessImages) {
    const Bytes a = demo(64u << 10, 1, "SAME");
    EXPECT_EQ(a, demo(64u << 10, 1, "SAME"));
    const Bytes b = demo(64u << 10, 2, "SAME");
    std::size_t differing = 0;
    for (std::size_t i = 0x200; i < a.size(); ++i)
        differing += a[i] != b[i];
    EXPECT_GT(differing, a.size() / 2);

    sim::DemoCartOptions options;
    options.size = 64u << 10;
    options.seed = 1;
    options.header = false;
    const Bytes plain = sim::make_demo_cart(options);
    EXPECT_EQ(part(plain, 0x1000, 0x1000), part(a, 0x1000, 0x1000));
    EXPECT_NE(part(plain, 0x100, 16), part(a, 0x100, 16)); // no "SEGA MEGA DRIVE"
    options.crc_key = 0x12345678;
    EXPECT_THROW(sim::make_demo_cart(options), std::invalid_argument);
}
