/*
 * Tests the modelled save RAM at 0x200000: how each SaveLane takes bytes from the odd, even or
 * both halves of the bus word, and how the register at 0xA130F1 maps the save in, maps it out or
 * write-protects it. It also covers the faults that drop save writes or unplug in the middle of a
 * write. Writes go either through a BusHost or as whole commands through send. Results are checked
 * in model.save_ram() and again by reading back through the bus or the dump file.
 */
#include <gtest/gtest.h>

#include "tests/sim/save_host.h"

using namespace simtest;
using saves::SaveLane;

namespace {

// A 4 MiB numbered ROM lies under 0x200000, so with the save mapped out the ROM's bytes show there
// and differ from the save's.
sim::DeviceModel ram_cartridge(SaveLane lane, std::size_t size,
                               saves::SaveKind kind = saves::SaveKind::sram) {
    sim::ModelConfig config;
    config.rom = numbered_rom(4u << 20); // ROM under the save RAM's addresses
    config.save_kind = kind;
    config.save_size = size;
    config.save_lane = lane;
    return sim::DeviceModel(config);
}

// The (i >> 8) term shifts each 256-byte page, so the pattern does not repeat every 256 bytes the
// way i * 11 alone would.
Bytes pattern(std::size_t size) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = uint8_t(i * 11 + (i >> 8) + 5);
    return out;
}

// Save byte n on the bus, as the simulator's help tells a writer.
void write_save(BusHost &bus, SaveLane lane, const Bytes &save) {
    // Odd lane: save byte n goes to odd address 0x200001 + 2n as the low byte. Even lane: it goes
    // to 0x200000 + 2n as the high byte. Both lanes: bytes n and n+1 share one word at 0x200000 +
    // n, so n = 2 writes save[2] << 8 | save[3] to 0x200002.
    for (std::size_t n = 0; n < save.size(); ++n) {
        switch (lane) {
        case SaveLane::odd:
            bus.write(0x200001 + 2 * uint32_t(n), save[n]);
            break;
        case SaveLane::even:
            bus.write(0x200000 + 2 * uint32_t(n), uint16_t(save[n] << 8));
            break;
        case SaveLane::both:
            if (n % 2 == 0)
                bus.write(0x200000 + uint32_t(n), uint16_t(save[n] << 8 | save[n + 1]));
            break;
        }
    }
    bus.flush();
}

} // namespace

// Each lane's RAM takes its bytes from its own lines; reads collect them, so the save reads
// back at 0x200000 + n whatever the lanes.
TEST(ParallelSave, EachLaneWritesAndReadsBackTheSave) {
    const struct {
        SaveLane lane;
        saves::SaveKind kind;
        std::size_t size;
    } cases[] = {
        {SaveLane::odd, saves::SaveKind::sram, 32768},
        {SaveLane::odd, saves::SaveKind::fram, 8192},
        {SaveLane::even, saves::SaveKind::sram, 8192},
        {SaveLane::both, saves::SaveKind::sram, 65536},
    };
    for (const auto &c : cases) {
        sim::DeviceModel model = ram_cartridge(c.lane, c.size, c.kind);
        BusHost bus(model);
        const Bytes save = pattern(c.size);
        // Writing 1 to the register maps the save in and leaves it writable.
        bus.write(0xA130F1, 1);
        write_save(bus, c.lane, save);
        EXPECT_EQ(model.save_ram(), save) << saves::lane_key(c.lane);
        // Whatever the lane, reading c.size bytes from 0x200000 returns the save as one run of
        // bytes.
        EXPECT_EQ(bus.read(0x200000, c.size), save) << saves::lane_key(c.lane);
    }
}

// The bytes of the other lane do not reach single-lane RAM.
TEST(ParallelSave, WritesOnTheOtherLaneAreNotTaken) {
    const struct {
        SaveLane lane;
        uint32_t address;
        uint32_t value;
    } cases[] = {
        {SaveLane::odd, 0x200000 | sim::kByteWriteFlag, 0x42},
        {SaveLane::even, 0x200001, 0x42},
    };
    for (const auto &c : cases) {
        sim::DeviceModel model = ram_cartridge(c.lane, 8192);
        const Bytes before = model.save_ram();
        send(model, bus_write(0xA130F1, 1));
        send(model, bus_write(c.address, uint16_t(c.value)));
        EXPECT_EQ(model.save_ram(), before) << saves::lane_key(c.lane);
    }
    // A byte write on the even lane alone reaches even-lane RAM.
    sim::DeviceModel even = ram_cartridge(SaveLane::even, 8192);
    send(even, bus_write(0xA130F1, 1));
    send(even, bus_write(0x200002 | sim::kByteWriteFlag, 0x42));
    // 0x200002 is 0x200000 + 2 × 1, the even-lane address of save byte 1.
    EXPECT_EQ(even.save_ram()[1], 0x42);
}

TEST(ParallelSave, WritesAreTakenOnlyWhileMappedInAndNotWriteProtected) {
    const struct {
        const char *what;
        uint32_t register_address;
        uint16_t register_value;
        bool taken;
    } cases[] = {
        {"mapped in", 0xA130F1, 1, true},
        {"mapped in by a word write", 0xA130F0, 0x0001, true},
        {"write-protected", 0xA130F1, 3, false},
        {"mapped out", 0xA130F1, 0, false},
        {"register's even byte", 0xA130F0 | sim::kByteWriteFlag, 1, false},
    };
    for (const auto &c : cases) {
        sim::DeviceModel model = ram_cartridge(SaveLane::odd, 8192);
        const Bytes before = model.save_ram();
        // The last write of 1 maps the save in for the dump read, so the dump shows the save's
        // first byte whether or not the 0x99 write was taken.
        send(model, join({bus_write(c.register_address, c.register_value),
                          bus_write(0x200001, 0x99), bus_write(0xA130F1, 1)}));
        EXPECT_EQ(model.save_ram()[0] == 0x99, c.taken) << c.what;
        EXPECT_EQ(read_dump(model, 0x200000, 512)[0], c.taken ? 0x99 : before[0]) << c.what;
    }
    // init_bus lifts the protection.
    sim::DeviceModel model = ram_cartridge(SaveLane::odd, 8192);
    // Writing 3 sets write protection, and the init_bus command sent after it clears it again.
    send(model, bus_write(0xA130F1, 3));
    EXPECT_TRUE(model.save_write_protected());
    send(model, init_bus());
    EXPECT_FALSE(model.save_write_protected());
}

// A board without a save has no register: 0x200000 keeps showing the ROM.
TEST(ParallelSave, WithoutASaveTheRegisterIsNoRegister) {
    sim::ModelConfig config;
    config.rom = numbered_rom(4u << 20);
    config.save_kind = saves::SaveKind::none;
    sim::DeviceModel model(config);
    // On this board the register write changes nothing: save_mapped stays false and the dump still
    // shows ROM bytes 0x200000 to 0x2001FF.
    send(model, join({bus_write(0xA130F1, 1), bus_write(0x200001, 0x99)}));
    EXPECT_FALSE(model.save_mapped());
    EXPECT_EQ(read_dump(model, 0x200000, 512),
              Bytes(config.rom.begin() + 0x200000, config.rom.begin() + 0x200200));
}

TEST(ParallelSave, DroppedWritesAreTakenButTheSaveKeepsItsBytes) {
    sim::ModelConfig config;
    config.save_size = 2048;
    config.faults.drop_save_writes = true;
    sim::DeviceModel model(config);
    const Bytes before = model.save_ram();
    BusHost bus(model);
    bus.write(0xA130F1, 1);
    write_save(bus, SaveLane::odd, pattern(2048));
    // Writes under drop_save_writes are not counted as rejects, yet the save reads back unchanged.
    EXPECT_TRUE(model.rejected().empty());
    EXPECT_EQ(bus.read(0x200000, 2048), before);
}

// Unplugged in the middle of a write, the bytes sent before are written and the rest not.
TEST(ParallelSave, AnUnplugInTheMiddleOfAWriteKeepsWhatWasSentBefore) {
    sim::ModelConfig config;
    config.save_size = 8192;
    // Each bus write counts as one command. The register write is the first, and save bytes 0 to
    // 3999 are the next 4000, so the model unplugs right after save byte 3999 is written.
    config.faults.unplug_after_commands = 1 + 4000; // the register, then 4000 bytes
    sim::DeviceModel model(config);
    const Bytes before = model.save_ram();
    const Bytes save = pattern(8192);
    BusHost bus(model);
    bus.write(0xA130F1, 1);
    write_save(bus, SaveLane::odd, save);
    EXPECT_FALSE(model.present());
    Bytes expected = before;
    // The expected save is the original with only the first 4000 pattern bytes written over it.
    std::copy(save.begin(), save.begin() + 4000, expected.begin());
    EXPECT_EQ(model.save_ram(), expected);
}
