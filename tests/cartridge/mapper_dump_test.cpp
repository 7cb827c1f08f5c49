// The shipped mapper scripts against the simulator's cartridges: what they dump must be the
// cartridge, byte for byte, and the cartridge's registers must be as they were.
#include "dump_fixture.h"

#include "sim/demo/demo_cart.h"

#include <algorithm>
#include <string>

namespace {

// One row of the test: the script, the cartridge size in bytes, and the mapper board the simulator
// models.
struct RomCase {
    const char *script;
    int size;
    sim::Mapper mapper;
};

// gtest names a failing row by script and size instead of printing raw bytes.
void PrintTo(const RomCase &c, std::ostream *out) {
    *out << c.script << " " << c.size;
}

class MapperRomDump : public DumpTest, public ::testing::WithParamInterface<RomCase> {};

TEST_P(MapperRomDump, EqualsTheCartridgeAndLeavesTheBanksAsAtReset) {
    const RomCase &c = GetParam();
    sim::DemoCartOptions options;
    // The same size sets the image's length and, through configure, the length the script dumps.
    options.size = static_cast<std::size_t>(c.size);
    sim::ModelConfig config;
    config.rom = sim::make_demo_cart(options);
    config.mapper = c.mapper;
    mount(config);
    configure(mapper_script(c.script), op_read_rom, c.size);

    const DumpRecord record = run_dump();

    // Exactly one result, and its value is 1.
    EXPECT_EQ(record.results, std::vector<int>{1});
    // lines_before_report drops the report that follows, leaving only the two stage lines.
    EXPECT_EQ(lines_before_report(record.lines),
              (std::vector<QString>{"Start dump rom...", "Dump rom finish."}));
    // EXPECT_TRUE on == keeps gtest from printing megabytes of bytes when the images differ.
    EXPECT_TRUE(read_file(target()) == bytes_of(config.rom))
        << "the dump differs from the cartridge";
    // What the report makes of it: the header's checksum and size agree with the dump.
    for (const QString &line :
         {QStringLiteral("Header checksum: OK"),
          "Header size: " + QString::number(c.size / 1024) + "KB, as dumped."})
        EXPECT_TRUE(
            std::any_of(record.lines.begin(), record.lines.end(),
                        [&line](const QString &reported) { return reported.startsWith(line); }))
            << "no report line " << line.toStdString();
    // After the dump, window n must hold bank n, the reset state, and save RAM must be mapped out.
    // A script that leaves a bank switched or save RAM mapped fails here.
    dumper().with_model([](sim::DeviceModel &model) {
        for (unsigned window = 0; window < sim::kWindowCount; ++window)
            EXPECT_EQ(model.window_bank(window), window);
        EXPECT_FALSE(model.save_mapped());
    });
}

// The sizes are 131072 (128 KiB), 4 << 20 (4 MiB), 5 << 20 (5 MiB) and 2 << 20 (2 MiB).
// homebrew.nut is run on both a linear and an SSF2 board.
INSTANTIATE_TEST_SUITE_P(Scripts, MapperRomDump,
                         ::testing::Values(RomCase{"normal.nut", 131072, sim::Mapper::Linear},
                                           RomCase{"normal.nut", 4 << 20, sim::Mapper::Linear},
                                           RomCase{"ssf2.nut", 5 << 20, sim::Mapper::Ssf2},
                                           RomCase{"ssf2.nut", 2 << 20, sim::Mapper::Ssf2},
                                           RomCase{"homebrew.nut", 131072, sim::Mapper::Linear},
                                           RomCase{"homebrew.nut", 5 << 20, sim::Mapper::Ssf2}));

// A 24 Mbit board whose save RAM is switched in over the ROM at power-up, as some role-playing
// games are: unless the script switches it out, the dump reads save bytes from 0x200000 on.
class MapperRomDumpUnderSaveRam : public DumpTest,
                                  public ::testing::WithParamInterface<const char *> {};

TEST_P(MapperRomDumpUnderSaveRam, IsTheRom) {
    // 3 << 20 is 3145728 bytes, so the save RAM mapped at 0x200000 (2 MiB) covers ROM that the
    // dump has to read.
    constexpr int rom_size = 3 << 20;
    sim::DemoCartOptions options;
    options.size = rom_size;
    options.save_ram = sim::DemoSaveRamField{};
    sim::ModelConfig config;
    config.rom = sim::make_demo_cart(options);
    // Only ssf2.nut runs on the SSF2 board; the other scripts get a linear one.
    config.mapper = std::string(GetParam()) == "ssf2.nut" ? sim::Mapper::Ssf2 : sim::Mapper::Linear;
    config.save_size = 8192;
    // The 8192-byte save RAM starts out mapped, so the script has to map it out before it reads
    // the upper ROM.
    config.save_mapped_at_power_up = true;
    mount(config);
    configure(mapper_script(GetParam()), op_read_rom, rom_size);

    const DumpRecord record = run_dump();

    EXPECT_EQ(record.results, std::vector<int>{1});
    EXPECT_TRUE(read_file(target()) == bytes_of(config.rom))
        << "the dump differs from the cartridge";
}

INSTANTIATE_TEST_SUITE_P(Scripts, MapperRomDumpUnderSaveRam,
                         ::testing::Values("normal.nut", "ssf2.nut", "homebrew.nut"));

class MapperSaveDump : public DumpTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(MapperSaveDump, EqualsTheSaveRamAndMapsItOutAgain) {
    // 32768 bytes are asked of the script, and the dump is compared with the same count of save
    // bytes.
    constexpr int save_size = 32768;
    sim::DemoCartOptions options;
    options.size = 1 << 20;
    sim::ModelConfig config;
    config.rom = sim::make_demo_cart(options);
    config.save_size = save_size;
    mount(config);
    // For a save dump the ROM size (1 MiB) and the save size are both passed.
    configure(mapper_script(GetParam()), op_read_ram, 1 << 20, save_size);

    const DumpRecord record = run_dump();

    EXPECT_EQ(record.results, std::vector<int>{1});
    EXPECT_EQ(lines_before_report(record.lines),
              (std::vector<QString>{"Start dump save...", "Dump save finish."}));
    const QByteArray save =
        dumper().with_model([](sim::DeviceModel &model) { return bytes_of(model.save_ram()); });
    // left(save_size) keeps the first 32768 bytes, in case the model's save RAM is longer.
    EXPECT_TRUE(read_file(target()) == save.left(save_size))
        << "the dump differs from the save RAM";
    // The script must map save RAM out again once it has read it.
    dumper().with_model([](sim::DeviceModel &model) { EXPECT_FALSE(model.save_mapped()); });
}

INSTANTIATE_TEST_SUITE_P(Scripts, MapperSaveDump,
                         ::testing::Values("normal.nut", "ssf2.nut", "homebrew.nut"));

} // namespace
