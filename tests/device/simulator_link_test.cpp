// The device link against the dumper simulator, through the machine's real drive table.
#include "discovery.h"

#include "tests/support/visible_drives.h"

#include "sim/demo/demo_cart.h"
#include "tests/support/simulator_mount.h"

#include <cstring>
#include <vector>

namespace {

using SimulatorLink = sim::SimulatorTest;

TEST_F(SimulatorLink, FindsDumperAndReadsCartridge) {
    sim::DemoCartOptions cart;
    // The demo cartridge is 1 MiB, so every read below stays inside the ROM.
    cart.size = 1u << 20;
    sim::ModelConfig config;
    config.rom = sim::make_demo_cart(cart);
    config.label = "MYDUMPER";
    const VisibleDrives visible({mount(config).mount_point()});

    std::optional<Dumper> found = find_device("c:");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->volume_label(), "MYDUMPER");
    EXPECT_EQ(found->firmware_identity(), "GEN_PCB02_FW306");
    // 512 is the size of one command block, the same count bus_write returns further down.
    ASSERT_EQ(found->init_bus(), 512u);

    std::vector<uint8_t> head(8192);
    EXPECT_EQ(found->bus_read(0, head.data(), 8192), 8192);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), config.rom.begin()));
    uint8_t few[100];
    EXPECT_EQ(found->bus_read(1024, few, 100), 100);
    EXPECT_TRUE(std::equal(few, few + 100, config.rom.begin() + 1024));
    // The dumper serves whole sectors only.
    EXPECT_EQ(found->bus_read(100, few, 100), 0);
    EXPECT_EQ(found->bus_read(0, head.data(), 1100), 0);

    const int32_t address = 0xA130F1, value = 1;
    EXPECT_EQ(found->bus_write(&address, &value, 1), 512);
    // The model logs blocks in the order they arrive. init_bus sent code 0x01 and the single
    // bus_write sent code 0x06, carrying the address and value as given.
    dumper().with_model([](sim::DeviceModel &model) {
        ASSERT_EQ(model.commands().size(), 2u);
        EXPECT_EQ(model.commands()[0].code, 0x01);
        EXPECT_EQ(model.commands()[1].code, 0x06);
        EXPECT_EQ(model.commands()[1].address, 0xA130F1u);
        EXPECT_EQ(model.commands()[1].data, 1);
        EXPECT_TRUE(model.rejected().empty());
    });
}

TEST_F(SimulatorLink, UpdateScanFindsDumperAndItsIdentity) {
    const VisibleDrives visible({mount(sim::ModelConfig{}).mount_point()});
    // The simulator's default identity starts with these three bytes.
    const uint8_t prefix[3] = {'G', 'E', 'N'};

    const std::optional<UpdateDumper> found = find_update_device(0, prefix);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->identity(), "GEN_PCB02_FW306");
}

} // namespace
