// The Info command: which dumper is attached and which cartridge is in it. Runs to its end on the
// GUI thread and preselects the ROM size and the mapper type of an identified cartridge.
#include "main_tab.h"

#include "catalogue.h"
#include "console.h"
#include "famicom_thread.h"
#include "settings.h"

#include "device_claim.h"
#include "device_link.h"

#include <cstring>
#include <vector>

namespace {

constexpr int32_t ssf2_rom_size = 5242880;
constexpr int mmc_normal = 0;
constexpr int mmc_ssf2 = 1;

// A device text of a fixed field, up to its first zero byte.
QString device_text(const void *field, size_t size) {
    const auto *text = static_cast<const char *>(field);
    return QString::fromUtf8(text, static_cast<int>(strnlen(text, size)));
}

// Holds the dumper for the report, so that a firmware update cannot start meanwhile.
class DumperClaim {
  public:
    DumperClaim() : held_(claim_device(DeviceUser::dump)) {}
    ~DumperClaim() {
        if (held_)
            release_device(DeviceUser::dump);
    }
    DumperClaim(const DumperClaim &) = delete;
    DumperClaim &operator=(const DumperClaim &) = delete;
    bool held() const { return held_; }

  private:
    bool held_;
};

} // namespace

void MainTab::push_info() {
    // A dump that has just reported its result gives the dumper back as its thread ends.
    thread->wait();
    const DumperClaim claim;
    if (!claim.held()) {
        info(tr("The dumper is busy with a firmware update; try again when it has finished."));
        return;
    }

    if (!find_device("c:")) {
        info(tr("Can not found dump device."));
        return;
    }
    char label[20];
    uint8_t identity[20];
    copy_volume_label(label);
    copy_firmware_identity(identity);
    info(tr("--Device information--"));
    info(tr("Driver label: ") + device_text(label, sizeof label));
    info(tr("Device firmware: ") + device_text(identity, sizeof identity));
    info(tr("\r\n"));

    if (init_bus() == 0) {
        info(tr("Initialize device error."));
        return;
    }
    std::vector<uint8_t> head(catalogue_key_span, 0);
    if (device_link.bus_read(0, head.data(), catalogue_key_span) != catalogue_key_span) {
        info(tr("Read ROM error."));
        return;
    }

    CartridgeInfo cartridge;
    if (find_game(head.data(), cartridge) == 0) {
        info(tr("Can not auto detect cartridge information."));
        info(tr("Make sure:"));
        info(tr(" 1.Insert a MD/GENS cartridge."));
        info(tr(" 2.Turn off anti-virus software."));
        info(tr(" 3.Cartrodge damaged or dirty."));
        info(tr(" 4.Unknow cartridge(Try to set by yourself)."));
        info(tr(" 5.Click <info> again to retry."));
        console->appendLine("<hr><br>");
        return;
    }
    info(tr("--MD/GENS Cartridge information--"));
    info(tr("Title: ") + cartridge.title);
    info(tr("Year: ") + cartridge.year);
    info(tr("Publisher: ") + cartridge.publisher);
    info(tr("Alt Title: ") + cartridge.alternative_title);
    info(tr("Size: ") + QString::number(cartridge.size / 1024) + tr("KB"));
    settings->selectRomSize(cartridge.size);
    console->appendLine("<hr><br>");
    settings->selectMMCType(cartridge.size == ssf2_rom_size ? mmc_ssf2 : mmc_normal);
}
