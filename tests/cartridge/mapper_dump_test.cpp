// The shipped mapper scripts against the simulator's cartridges: what they dump must be the
// cartridge, byte for byte, and the cartridge's registers must be as they were.
#include "dump_fixture.h"

#include "sim/demo/demo_cart.h"

#include <string>

namespace {

struct RomCase {
    const char *script;
    int size;
    sim::Mapper mapper;
};

void PrintTo(const RomCase &c, std::ostream *out) {
    *out << c.script << " " << c.size;
}

class MapperRomDump : public DumpTest, public ::testing::WithParamInterface<RomCase> {};

TEST_P(MapperRomDump, EqualsTheCartridgeAndLeavesTheBanksAsAtReset) {
    const RomCase &c = GetParam();
    sim::DemoCartOptions options;
    options.size = static_cast<std::size_t>(c.size);
    sim::ModelConfig config;
    config.rom = sim::make_demo_cart(options);
    config.mapper = c.mapper;
    mount(config);
    configure(mapper_script(c.script), FamicomThread::op_read_rom, c.size);

    const DumpRecord record = run_dump(thread);

    EXPECT_EQ(record.results, std::vector<int>{1});
    EXPECT_EQ(record.lines, (std::vector<QString>{"Start dump rom...", "Dump rom finish."}));
    EXPECT_TRUE(read_file(target()) == bytes_of(config.rom))
        << "the dump differs from the cartridge";
    dumper().with_model([](sim::DeviceModel &model) {
        for (unsigned window = 0; window < sim::kWindowCount; ++window)
            EXPECT_EQ(model.window_bank(window), window);
        EXPECT_FALSE(model.save_mapped());
    });
}

INSTANTIATE_TEST_SUITE_P(Scripts, MapperRomDump,
                         ::testing::Values(RomCase{"normal.nut", 131072, sim::Mapper::Linear},
                                           RomCase{"normal.nut", 4 << 20, sim::Mapper::Linear},
                                           RomCase{"ssf2.nut", 5 << 20, sim::Mapper::Ssf2},
                                           RomCase{"ssf2.nut", 2 << 20, sim::Mapper::Ssf2},
                                           RomCase{"homebrew.nut", 131072, sim::Mapper::Linear},
                                           RomCase{"homebrew.nut", 5 << 20, sim::Mapper::Ssf2}));

class MapperSaveDump : public DumpTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(MapperSaveDump, EqualsTheSaveRamAndMapsItOutAgain) {
    constexpr int save_size = 32768;
    sim::DemoCartOptions options;
    options.size = 1 << 20;
    sim::ModelConfig config;
    config.rom = sim::make_demo_cart(options);
    config.save_size = save_size;
    mount(config);
    configure(mapper_script(GetParam()), FamicomThread::op_read_ram, 1 << 20, save_size);

    const DumpRecord record = run_dump(thread);

    EXPECT_EQ(record.results, std::vector<int>{1});
    EXPECT_EQ(record.lines, (std::vector<QString>{"Start dump save...", "Dump save finish."}));
    const QByteArray save =
        dumper().with_model([](sim::DeviceModel &model) { return bytes_of(model.save_ram()); });
    EXPECT_TRUE(read_file(target()) == save.left(save_size))
        << "the dump differs from the save RAM";
    dumper().with_model([](sim::DeviceModel &model) { EXPECT_FALSE(model.save_mapped()); });
}

INSTANTIATE_TEST_SUITE_P(Scripts, MapperSaveDump,
                         ::testing::Values("normal.nut", "ssf2.nut", "homebrew.nut"));

} // namespace
