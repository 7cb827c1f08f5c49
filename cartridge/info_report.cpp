#include "info_report.h"

#include "cartridge_claim.h"
#include "mapper_script.h"
#include "operation_reporter.h"

#include "device_link.h"

#include <cstring>
#include <vector>

namespace {

constexpr int32_t ssf2_rom_size = 5242880;

// A device text of a fixed field, up to its first zero byte.
QString device_text(const void *field, size_t size) {
    const auto *text = static_cast<const char *>(field);
    return QString::fromUtf8(text, static_cast<int>(strnlen(text, size)));
}

} // namespace

InfoOutcome InfoReport::run(OperationReporter &out) {
    InfoOutcome outcome;
    DeviceClaim claim = claim_dumper_for_cartridge(out);
    if (!claim.held()) {
        outcome.stage = InfoOutcome::Stage::dumper_busy;
        return outcome;
    }

    if (!find_device("c:")) {
        out.report_line(tr("Can not found dump device."));
        outcome.stage = InfoOutcome::Stage::no_dumper;
        return outcome;
    }
    char label[20];
    uint8_t identity[20];
    copy_volume_label(label);
    copy_firmware_identity(identity);
    outcome.volumeLabel = device_text(label, sizeof label);
    outcome.firmwareIdentity = device_text(identity, sizeof identity);
    out.report_line(tr("--Device information--"));
    out.report_line(tr("Driver label: ") + outcome.volumeLabel);
    out.report_line(tr("Device firmware: ") + outcome.firmwareIdentity);
    out.report_line(tr("\r\n"));

    if (init_bus() == 0) {
        out.report_line(tr("Initialize device error."));
        if (dumper_stopped_answering())
            out.report_line(stopped_answering_line());
        outcome.stage = InfoOutcome::Stage::bus_init_failed;
        return outcome;
    }
    std::vector<uint8_t> head(catalogue_key_span, 0);
    if (device_link.bus_read(0, head.data(), catalogue_key_span) != catalogue_key_span) {
        out.report_line(tr("Read ROM error."));
        if (dumper_stopped_answering())
            out.report_line(stopped_answering_line());
        outcome.stage = InfoOutcome::Stage::read_failed;
        return outcome;
    }
    claim.release();

    if (find_game(head.data(), outcome.cartridge) == 0) {
        out.report_line(tr("Can not auto detect cartridge information."));
        out.report_line(tr("Make sure:"));
        out.report_line(tr(" 1.Insert a MD/GENS cartridge."));
        out.report_line(tr(" 2.Turn off anti-virus software."));
        out.report_line(tr(" 3.Cartrodge damaged or dirty."));
        out.report_line(tr(" 4.Unknow cartridge(Try to set by yourself)."));
        out.report_line(tr(" 5.Click <info> again to retry."));
        out.report_rule();
        outcome.stage = InfoOutcome::Stage::not_identified;
        return outcome;
    }
    const CartridgeInfo &cartridge = outcome.cartridge;
    out.report_line(tr("--MD/GENS Cartridge information--"));
    out.report_line(tr("Title: ") + cartridge.title);
    out.report_line(tr("Year: ") + cartridge.year);
    out.report_line(tr("Publisher: ") + cartridge.publisher);
    out.report_line(tr("Alt Title: ") + cartridge.alternative_title);
    out.report_line(tr("Size: ") + QString::number(cartridge.size / 1024) + tr("KB"));
    out.report_rule();
    outcome.stage = InfoOutcome::Stage::identified;
    outcome.romSize = cartridge.size;
    outcome.mmcType = cartridge.size == ssf2_rom_size ? mapper_ssf2 : mapper_normal;
    return outcome;
}
