/*
 * Checks how the device model shows a cartridge through its dump file. The mapper is chosen by
 * image size, and SSF2 bank windows are set by bus writes to the odd registers 0xA130F3..0xA130FF.
 * Save RAM at 0x200000 is switched by 0xA130F1, and 0xFF fills addresses beyond the image. Each
 * case builds a model from a numbered_rom image and compares read_dump with the same slice of a
 * fresh copy of that image. The DeviceFiles tests then check the sector rules for unbuffered reads
 * and the layout of the identity file.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "tests/sim/model_access.h"

using namespace simtest;

namespace {

// One SSF2 bank is 512 KiB, so the eight windows span 4 MiB.
constexpr std::size_t kBank = 512u << 10;

sim::DeviceModel cartridge(std::size_t size, sim::Mapper mapper = sim::Mapper::Auto,
                           std::size_t save = 0) {
    sim::ModelConfig config;
    config.rom = numbered_rom(size);
    config.mapper = mapper;
    config.save_size = save;
    return sim::DeviceModel(config);
}

Bytes rom_at(std::size_t size, std::size_t offset, std::size_t length) {
    const Bytes rom = numbered_rom(size);
    // The casts to long keep the iterator offsets signed.
    return Bytes(rom.begin() + long(offset), rom.begin() + long(offset + length));
}

} // namespace

TEST(CartridgeWindow, AutoMapperIsLinearUpTo4MiBAndSsf2Above) {
    EXPECT_EQ(cartridge(4u << 20).mapper(), sim::Mapper::Linear);
    // Exactly 4 MiB stays Linear, while one bank more selects Ssf2. A mapper given explicitly is
    // kept even for a one-bank image.
    EXPECT_EQ(cartridge((4u << 20) + kBank).mapper(), sim::Mapper::Ssf2);
    EXPECT_EQ(cartridge(kBank, sim::Mapper::Ssf2).mapper(), sim::Mapper::Ssf2);
}

TEST(CartridgeWindow, LinearImageReadsStraightAndFFBeyondIt) {
    const std::size_t size = 3 * kBank;
    sim::DeviceModel model = cartridge(size);
    EXPECT_EQ(read_dump(model, 0, 8192), rom_at(size, 0, 8192));
    EXPECT_EQ(read_dump(model, size - 1024, 1024), rom_at(size, size - 1024, 1024));
    // Past the end of a linear image, reads return 0xFF bytes rather than a short read.
    EXPECT_EQ(read_dump(model, size, 1024), Bytes(1024, 0xFF));
    // Bank registers mean nothing to a linear cartridge.
    send(model, bus_write(0xA130F3, 2));
    EXPECT_EQ(read_dump(model, kBank, 512), rom_at(size, kBank, 512));
}

TEST(CartridgeWindow, Ssf2WindowsShowTheirBankFromResetAndAfterSwitching) {
    const std::size_t size = 10 * kBank; // 40 Mbit
    sim::DeviceModel model = cartridge(size);
    // After reset, window w shows bank w.
    for (unsigned w = 0; w < 8; ++w) {
        EXPECT_EQ(model.window_bank(w), w);
        EXPECT_EQ(read_dump(model, w * kBank + 512, 512), rom_at(size, w * kBank + 512, 512)) << w;
    }
    struct Case {
        uint32_t reg;
        unsigned window;
        uint16_t bank;
    } cases[] = {{0xA130FF, 7, 9}, {0xA130FD, 6, 8}, {0xA130F3, 1, 0}, {0xA130F9, 4, 0x0105}};
    for (const Case &c : cases) {
        send(model, bus_write(c.reg, c.bank));
        const unsigned bank = c.bank & 0xFF; // the register takes the low byte
        EXPECT_EQ(model.window_bank(c.window), bank);
        EXPECT_EQ(read_dump(model, c.window * kBank, 1024), rom_at(size, bank * kBank, 1024))
            << c.reg;
    }
    // Window 0 stays bank 0; even addresses are no registers.
    send(model, bus_write(0xA130F2, 9));
    send(model, bus_write(0xA130F4, 9));
    EXPECT_EQ(model.window_bank(0), 0u);
    EXPECT_EQ(model.window_bank(1), 0u);
    // A bank past the image reads 0xFF; init_bus brings the reset state back.
    send(model, bus_write(0xA130FB, 12));
    EXPECT_EQ(read_dump(model, 5 * kBank, 512), Bytes(512, 0xFF));
    send(model, init_bus());
    for (unsigned w = 0; w < 8; ++w)
        EXPECT_EQ(model.window_bank(w), w);
}

TEST(CartridgeWindow, LinearMapperShowsOnlyTheFirst4MiBOfALargeImage) {
    const std::size_t size = 10 * kBank;
    sim::DeviceModel model = cartridge(size, sim::Mapper::Linear);
    send(model, bus_write(0xA130FF, 9));
    EXPECT_EQ(read_dump(model, 7 * kBank, 512), rom_at(size, 7 * kBank, 512));
    // The Linear mapper ignores the bank write, and a read at 4 MiB returns no bytes at all.
    EXPECT_EQ(read_dump(model, 8 * kBank, 512), Bytes()); // the window ends at 4 MiB
}

TEST(CartridgeWindow, SaveRamReadsThroughTheWindowOnlyWhileMappedIn) {
    // 0x200000 is 2 MiB, inside this 4 MiB image, so the same addresses can show either ROM or
    // save RAM.
    const std::size_t rom_size = 8 * kBank; // 4 MiB: ROM lies under the save RAM's addresses
    sim::ModelConfig config;
    config.rom = numbered_rom(rom_size);
    config.save_size = 32768;
    config.save = {0x11, 0x22, 0x33};
    sim::DeviceModel model(config);
    // The save is 32 KiB; only its first three bytes are given, and the rest read 0xFF.
    Bytes expected_save(32768, 0xFF);
    expected_save[0] = 0x11;
    expected_save[1] = 0x22;
    expected_save[2] = 0x33;

    EXPECT_EQ(read_dump(model, 0x200000, 32768), rom_at(rom_size, 0x200000, 32768));
    send(model, bus_write(0xA130F1, 1));
    EXPECT_TRUE(model.save_mapped());
    EXPECT_EQ(read_dump(model, 0x200000, 32768), expected_save);
    // Addresses past the save still read 0xFF rather than the ROM under them while the save is
    // mapped.
    EXPECT_EQ(read_dump(model, 0x200000 + 32768, 1024), Bytes(1024, 0xFF)); // beyond the save
    EXPECT_EQ(read_dump(model, 0, 512), rom_at(rom_size, 0, 512));          // ROM below stays
    send(model, bus_write(0xA130F1, 0));
    EXPECT_EQ(read_dump(model, 0x200000, 512), rom_at(rom_size, 0x200000, 512));
    send(model, bus_write(0xA130F1, 1));
    // init_bus unmaps a save that was switched in by a bus write.
    send(model, init_bus());
    EXPECT_FALSE(model.save_mapped());
}

TEST(CartridgeWindow, SaveRamMappedAtPowerUpHidesTheRomUntilSwitchedOut) {
    // 24 Mbit is 3 MiB, so ROM still lies at 0x200000.
    const std::size_t rom_size = 6 * kBank; // 24 Mbit: ROM lies under the save RAM's addresses
    sim::ModelConfig config;
    config.rom = numbered_rom(rom_size);
    config.save_size = 8192;
    config.save = {0x5A};
    config.save_mapped_at_power_up = true;
    sim::DeviceModel model(config);

    EXPECT_TRUE(model.save_mapped());
    EXPECT_EQ(read_dump(model, 0x200000, 512)[0], 0x5A);
    send(model, bus_write(0xA130F1, 0));
    EXPECT_EQ(read_dump(model, 0x200000, 512), rom_at(rom_size, 0x200000, 512));
    // A reset maps it in again, as power-up does.
    send(model, init_bus());
    EXPECT_TRUE(model.save_mapped());
    EXPECT_EQ(read_dump(model, 0x200000, 512)[0], 0x5A);
}

TEST(CartridgeWindow, DefaultSaveContentsAreAFixedPattern) {
    sim::DeviceModel model = cartridge(kBank, sim::Mapper::Auto, 2048);
    send(model, bus_write(0xA130F1, 1));
    const Bytes save = read_dump(model, 0x200000, 2048);
    for (std::size_t n = 0; n < save.size(); ++n)
        ASSERT_EQ(save[n], uint8_t(n * 5 + 3)) << n;
}

TEST(CartridgeWindow, WithoutACartridgeEverythingReadsFF) {
    // A default config means no ROM image at all.
    sim::DeviceModel model({});
    EXPECT_EQ(read_dump(model, 0, 8192), Bytes(8192, 0xFF));
    // 0x3FFC00 is the last KiB of the 4 MiB window.
    EXPECT_EQ(read_dump(model, 0x3FFC00, 1024), Bytes(1024, 0xFF));
}

TEST(DeviceFiles, UnbufferedReadsMustBeWholeSectors) {
    struct Case {
        uint64_t offset;
        std::size_t length;
        sim::IoResult result;
    } cases[] = {
        {0, 512, 512},
        {0, 8192, 8192},
        {512, 1024, 1024},
        {32768, 2048, 2048},
        {100, 512, -EINVAL},
        {0, 100, -EINVAL},
        {256, 1024, -EINVAL},
        {1, 1, -EINVAL},
        {(4u << 20) - 512, 1024, 512}, // cut at the end of the window
        {4u << 20, 512, 0},            // at the end
    };
    // Each file gets a fresh model; the same offsets and lengths are tried against both files.
    for (sim::DeviceFile file : {sim::DeviceFile::Dump, sim::DeviceFile::Identity}) {
        sim::DeviceModel model({});
        const uint64_t size = model.file_size(file);
        for (const Case &c : cases) {
            Bytes buffer(c.length);
            sim::IoResult expected = c.result;
            // For a file shorter than the case, a positive result is cut to size - offset, or 0 at
            // or past the end. For example, the identity file gives 0 at (4 << 20) - 512.
            if (expected > 0 && c.offset + c.length > size)
                expected = c.offset >= size ? 0 : sim::IoResult(size - c.offset);
            // An offset or length that is not a multiple of 512 is refused with -EINVAL before the
            // size is considered.
            EXPECT_EQ(model.read(file, c.offset, buffer.data(), c.length), expected)
                << int(file) << " at " << c.offset << " for " << c.length;
        }
    }
}

TEST(DeviceFiles, TheIdentityFileHoldsTheIdentityAt32768AndZerosAround) {
    sim::DeviceModel model({});
    // The 65536 bytes are read from the identity file's start, so the text is expected at offset
    // 32768.
    const Bytes file = read_file(model, sim::DeviceFile::Identity, 0, 65536);
    ASSERT_EQ(file.size(), 65536u);
    const std::string id = "GEN_PCB02_FW306";
    Bytes expected(65536, 0);
    std::copy(id.begin(), id.end(), expected.begin() + 32768);
    EXPECT_EQ(file, expected);
}
