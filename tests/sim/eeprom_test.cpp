#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>

#include "tests/sim/save_host.h"

using namespace simtest;
using saves::EepromBoard;
using saves::EepromChip;

namespace {

// A host's reads and page writes on one chip.
class EepromHost {
  public:
    EepromHost(sim::DeviceModel &model, EepromBoard family, EepromChip chip)
        : bus_(model), lines_(bus_, family), i2c_(lines_), chip_(chip),
          facts_(saves::chip_facts(chip)) {
        send(model, init_bus());
        lines_.show_eeprom(true);
    }

    // START and the first byte, again until the chip acknowledges it (it does not while a write
    // cycle runs). Counts the refusals.
    void select(uint8_t first) {
        for (int tries = 0;; ++tries) {
            i2c_.start();
            if (i2c_.put(first))
                return;
            ++refused_polls_;
            i2c_.stop();
            if (tries > 100)
                throw std::runtime_error("the chip never acknowledged");
        }
    }

    // Page writes from `address`, each polled for.
    void write(uint32_t address, const Bytes &data) {
        std::size_t done = 0;
        while (done < data.size()) {
            const uint32_t at = address + uint32_t(done);
            const std::size_t room = facts_.page - at % facts_.page;
            const std::size_t n = std::min(room, data.size() - done);
            write_page(at, Bytes(data.begin() + long(done), data.begin() + long(done + n)));
            done += n;
        }
    }

    // One write transaction as it stands, however many bytes: the chip wraps them in its page.
    void write_page(uint32_t at, const Bytes &bytes) {
        const std::vector<uint8_t> select_bytes = address_bytes(chip_, at);
        select(select_bytes[0]);
        for (std::size_t i = 1; i < select_bytes.size(); ++i)
            EXPECT_TRUE(i2c_.put(select_bytes[i]));
        for (uint8_t b : bytes)
            EXPECT_TRUE(i2c_.put(b));
        i2c_.stop();
    }

    Bytes read(uint32_t address, std::size_t length) {
        const std::vector<uint8_t> select_bytes = address_bytes(chip_, address);
        if (facts_.addressing == saves::ChipAddressing::in_first_byte) {
            select(read_byte_after(chip_, address));
        } else {
            select(select_bytes[0]);
            for (std::size_t i = 1; i < select_bytes.size(); ++i)
                EXPECT_TRUE(i2c_.put(select_bytes[i]));
            i2c_.start();
            EXPECT_TRUE(i2c_.put(read_byte_after(chip_, address)));
        }
        Bytes out;
        for (std::size_t i = 0; i < length; ++i)
            out.push_back(i2c_.get(i + 1 < length));
        i2c_.stop();
        return out;
    }

    BusHost &bus() { return bus_; }
    I2cMaster &i2c() { return i2c_; }
    unsigned refused_polls() const { return refused_polls_; }

  private:
    BusHost bus_;
    EepromLines lines_;
    I2cMaster i2c_;
    EepromChip chip_;
    const saves::ChipFacts &facts_;
    unsigned refused_polls_ = 0;
};

sim::ModelConfig eeprom_cartridge(EepromBoard family, EepromChip chip, std::size_t rom_size) {
    sim::ModelConfig config;
    config.rom = numbered_rom(rom_size);
    config.save_kind = saves::SaveKind::eeprom;
    config.eeprom_board = family;
    config.eeprom_chip = chip;
    return config;
}

Bytes pattern(std::size_t size, unsigned seed) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = uint8_t(i * seed + (i >> 8) + 1);
    return out;
}

struct BoardCase {
    EepromBoard family;
    EepromChip chip;
    std::size_t rom_size;
    // Bytes written and read back, at the top of the chip: all of them but on the 24C65, whose
    // upper quarter shows both address bytes at work.
    std::size_t span;
};

const BoardCase kBoards[] = {
    {EepromBoard::sega, EepromChip::x24c01, 1u << 20, 128},
    {EepromBoard::sega, EepromChip::c24c01, 1u << 20, 128},
    {EepromBoard::electronic_arts, EepromChip::x24c01, 1u << 20, 128},
    {EepromBoard::acclaim_16m, EepromChip::x24c02, 2u << 20, 256},
    {EepromBoard::acclaim_32m, EepromChip::c24c02, 4u << 20, 256},
    {EepromBoard::acclaim_32m, EepromChip::c24c04, 4u << 20, 512},
    {EepromBoard::acclaim_32m, EepromChip::c24c65, 4u << 20, 2048},
    {EepromBoard::codemasters, EepromChip::c24c08, 1u << 20, 1024},
    {EepromBoard::codemasters, EepromChip::c24c16, 1u << 20, 2048},
};

std::string name(const BoardCase &c) {
    return std::string(saves::board_key(c.family)) + " " + saves::chip_facts(c.chip).name;
}

} // namespace

class EepromBoards : public ::testing::TestWithParam<BoardCase> {};

// The chip written page by page with acknowledge polling, then read back in one sequential
// read, as a host script does it.
TEST_P(EepromBoards, WritesAndReadsTheSave) {
    const BoardCase &c = GetParam();
    sim::DeviceModel model(eeprom_cartridge(c.family, c.chip, c.rom_size));
    const std::size_t size = saves::chip_facts(c.chip).bytes;
    const uint32_t from = uint32_t(size - c.span);
    Bytes expected = model.save_ram();
    EXPECT_EQ(expected.size(), size);

    EepromHost host(model, c.family, c.chip);
    EXPECT_EQ(host.read(from, 16), Bytes(expected.begin() + from, expected.begin() + from + 16));
    const Bytes save = pattern(c.span, 7);
    host.write(from, save);
    std::copy(save.begin(), save.end(), expected.begin() + from);
    EXPECT_EQ(model.save_ram(), expected);
    EXPECT_EQ(host.read(from, c.span), save);
    // Every page write kept the chip busy for a while, which the next one polled out.
    EXPECT_GE(host.refused_polls(), c.span / saves::chip_facts(c.chip).page - 1);
}

INSTANTIATE_TEST_SUITE_P(EveryBoardAndChip, EepromBoards, ::testing::ValuesIn(kBoards),
                         [](const ::testing::TestParamInfo<BoardCase> &info) {
                             std::string text = name(info.param);
                             for (char &ch : text)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return text;
                         });

// The EEPROM shows only where the board puts it; the ROM stays readable below, and on the
// Acclaim 32 Mbit board until a word write switches the ROM out.
TEST(EepromBoardWindows, TheRomStaysWhereTheBoardDoesNotShowTheEeprom) {
    for (const BoardCase &c : kBoards) {
        sim::DeviceModel model(eeprom_cartridge(c.family, c.chip, c.rom_size));
        const Bytes rom = numbered_rom(c.rom_size);
        send(model, init_bus());
        const std::size_t last_kilobyte = std::min<std::size_t>(c.rom_size, 0x200000) - 1024;
        EXPECT_EQ(
            read_dump(model, last_kilobyte, 1024),
            Bytes(rom.begin() + long(last_kilobyte), rom.begin() + long(last_kilobyte) + 1024))
            << name(c);
        if (c.family == EepromBoard::acclaim_32m) {
            EXPECT_EQ(read_dump(model, 0x200000, 1024),
                      Bytes(rom.begin() + 0x200000, rom.begin() + 0x200400));
            send(model, bus_write(0x200000, 0));
            EXPECT_EQ(read_dump(model, 0x2FFC00, 1024), Bytes(1024, 0xFF)) << "SDA released";
            EXPECT_EQ(read_dump(model, 0x300000, 1024),
                      Bytes(rom.begin() + 0x300000, rom.begin() + 0x300400));
            send(model, bus_write(0x200000, 1));
            EXPECT_EQ(read_dump(model, 0x200000, 1024),
                      Bytes(rom.begin() + 0x200000, rom.begin() + 0x200400));
        } else if (c.family == EepromBoard::codemasters) {
            EXPECT_EQ(read_dump(model, 0x37FC00, 1024), Bytes(1024, 0xFF)) << "past the ROM";
            EXPECT_EQ(read_dump(model, 0x380000, 1024), Bytes(1024, 0xFF)) << "SDA released";
        } else {
            EXPECT_EQ(read_dump(model, 0x200000, 1024), Bytes(1024, 0xFF)) << name(c);
        }
    }
}

TEST(I2cChip, PageWritesWrapInsideThePage) {
    const struct {
        EepromChip chip;
        uint32_t at;
    } cases[] = {{EepromChip::x24c01, 0x41},
                 {EepromChip::c24c02, 0x13},
                 {EepromChip::c24c16, 0x5F1},
                 {EepromChip::c24c65, 0x1FC5}};
    for (const auto &c : cases) {
        sim::DeviceModel model(eeprom_cartridge(EepromBoard::sega, c.chip, 1u << 20));
        EepromHost host(model, EepromBoard::sega, c.chip);
        const uint32_t page = saves::chip_facts(c.chip).page;
        const Bytes before = model.save_ram();
        const Bytes bytes = pattern(page + 2, 13); // two more than the page holds
        host.write_page(c.at, bytes);
        Bytes expected = before;
        const uint32_t base = c.at - c.at % page;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            expected[base + (c.at - base + i) % page] = bytes[i];
        EXPECT_EQ(model.save_ram(), expected) << saves::chip_facts(c.chip).name;
    }
}

TEST(I2cChip, TheChipAnswersNothingWhileItWrites) {
    sim::ModelConfig config = eeprom_cartridge(EepromBoard::sega, EepromChip::c24c02, 1u << 20);
    config.eeprom_busy_writes = 200;
    sim::DeviceModel model(config);
    EepromHost host(model, EepromBoard::sega, EepromChip::c24c02);
    host.write_page(0x10, {0x11, 0x22});
    // A second write at once is not acknowledged, and so not taken.
    host.i2c().start();
    EXPECT_FALSE(host.i2c().put(0xA0));
    host.i2c().put(0x20);
    host.i2c().put(0x99);
    host.i2c().stop();
    EXPECT_EQ(model.save_ram()[0x10], 0x11);
    EXPECT_NE(model.save_ram()[0x20], 0x99);
    // Polling gets through once the write is over.
    host.select(0xA0);
    host.i2c().stop();
    EXPECT_GE(host.refused_polls(), 2u);
}

TEST(I2cChip, OnlyTheChipsOwnDeviceBytesAreAcknowledged) {
    const struct {
        EepromChip chip;
        uint8_t device_byte;
        bool acknowledged;
    } cases[] = {
        {EepromChip::c24c02, 0xA0, true},  {EepromChip::c24c02, 0xA2, false},
        {EepromChip::c24c02, 0xB0, false}, {EepromChip::c24c04, 0xA2, true},
        {EepromChip::c24c04, 0xA4, false}, {EepromChip::c24c08, 0xA6, true},
        {EepromChip::c24c08, 0xA8, false}, {EepromChip::c24c16, 0xAE, true},
        {EepromChip::c24c65, 0xA0, true},  {EepromChip::c24c65, 0xA2, false},
    };
    for (const auto &c : cases) {
        sim::DeviceModel model(eeprom_cartridge(EepromBoard::sega, c.chip, 1u << 20));
        EepromHost host(model, EepromBoard::sega, c.chip);
        host.i2c().start();
        EXPECT_EQ(host.i2c().put(c.device_byte), c.acknowledged)
            << saves::chip_facts(c.chip).name << " " << int(c.device_byte);
        host.i2c().stop();
    }
}

// The device byte's block bits select the upper address bits: a write to 24C16 block 5 lands
// at 0x500 + the word address.
TEST(I2cChip, BlockBitsOfTheDeviceByteAreAddressBits) {
    sim::DeviceModel model(eeprom_cartridge(EepromBoard::sega, EepromChip::c24c16, 1u << 20));
    EepromHost host(model, EepromBoard::sega, EepromChip::c24c16);
    host.i2c().start();
    ASSERT_TRUE(host.i2c().put(0xAA));
    ASSERT_TRUE(host.i2c().put(0x34));
    ASSERT_TRUE(host.i2c().put(0x5C));
    host.i2c().stop();
    EXPECT_EQ(model.save_ram()[0x534], 0x5C);
    EXPECT_EQ(host.read(0x534, 1), Bytes{0x5C});
}

TEST(I2cChip, AWriteWithoutItsStopIsAbandoned) {
    sim::DeviceModel model(eeprom_cartridge(EepromBoard::sega, EepromChip::c24c02, 1u << 20));
    EepromHost host(model, EepromBoard::sega, EepromChip::c24c02);
    const Bytes before = model.save_ram();
    host.i2c().start();
    host.i2c().put(0xA0);
    host.i2c().put(0x40);
    host.i2c().put(0x77);
    // A repeated START instead of STOP: a read, and no write.
    host.i2c().start();
    EXPECT_TRUE(host.i2c().put(0xA1));
    EXPECT_EQ(host.i2c().get(false), before[0x41]);
    host.i2c().stop();
    EXPECT_EQ(model.save_ram(), before);
}

// Reads go on from where the last one stopped and roll over the end of the chip.
TEST(I2cChip, SequentialAndCurrentAddressReadsRollOver) {
    sim::DeviceModel model(eeprom_cartridge(EepromBoard::sega, EepromChip::c24c04, 1u << 20));
    EepromHost host(model, EepromBoard::sega, EepromChip::c24c04);
    const Bytes memory = model.save_ram();
    EXPECT_EQ(host.read(0x1FE, 4), (Bytes{memory[0x1FE], memory[0x1FF], memory[0], memory[1]}));
    host.select(0xA1); // current address
    EXPECT_EQ(host.i2c().get(false), memory[2]);
    host.i2c().stop();
}

TEST(EepromFaults, DroppedWritesAreAcknowledgedButLeaveTheSave) {
    sim::ModelConfig config =
        eeprom_cartridge(EepromBoard::electronic_arts, EepromChip::x24c01, 1u << 20);
    config.faults.drop_save_writes = true;
    sim::DeviceModel model(config);
    EepromHost host(model, EepromBoard::electronic_arts, EepromChip::x24c01);
    const Bytes before = model.save_ram();
    host.write(0, pattern(128, 3)); // every byte acknowledged, every page polled for
    EXPECT_GE(host.refused_polls(), 31u);
    EXPECT_EQ(model.save_ram(), before);
    EXPECT_EQ(host.read(0, 128), before);
}

// Unplugged in the middle of a page, the chip saw no STOP and writes nothing of it; pages
// finished before are kept. Plugged in again, the chip works.
TEST(EepromFaults, AnUnplugInTheMiddleOfAPageLosesOnlyThatPage) {
    sim::ModelConfig config =
        eeprom_cartridge(EepromBoard::codemasters, EepromChip::c24c08, 1u << 20);
    sim::DeviceModel model(config);
    const Bytes before = model.save_ram();
    EepromHost host(model, EepromBoard::codemasters, EepromChip::c24c08);
    const Bytes first = pattern(16, 5);
    host.write(0, first);
    model.faults().unplug_after_commands = model.commands_taken() + 300;
    host.select(0xA0);
    for (uint8_t b : pattern(17, 9)) // the last one goes nowhere
        host.i2c().put(b);
    host.i2c().stop();
    EXPECT_FALSE(model.present());
    Bytes expected = before;
    std::copy(first.begin(), first.end(), expected.begin());
    EXPECT_EQ(model.save_ram(), expected);

    model.set_present(true);
    model.faults().unplug_after_commands.reset();
    EepromHost again(model, EepromBoard::codemasters, EepromChip::c24c08);
    EXPECT_EQ(again.read(0, 1024), expected);
}
