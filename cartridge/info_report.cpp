/*
 * Runs the Info report in a fixed order: claim the dumper, find its drive and report its label and
 * firmware, initialise the bus, read the first catalogue_key_span bytes, then have
 * CartridgeIdentifier turn them into steps that are replayed as console lines, rules and
 * preselected settings. Each failure sets the stage it reached and returns at once, keeping the
 * fields gathered so far. The claim is released right after the read, before identification runs.
 */
#include "info_report.h"

#include "cartridge_claim.h"
#include "operation_reporter.h"

#include "device_link.h"

#include <cstring>
#include <vector>

namespace {

// A device text of a fixed field, up to its first zero byte.
QString device_text(const void *field, size_t size) {
    const auto *text = static_cast<const char *>(field);
    // strnlen stops at the field's size, so a field with no zero byte yields at most that many
    // characters.
    return QString::fromUtf8(text, static_cast<int>(strnlen(text, size)));
}

} // namespace

InfoOutcome InfoReport::run(OperationReporter &out) {
    InfoOutcome outcome;
    // Without the claim the report stops as dumper_busy and writes no line of its own.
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

    // A zero from init_bus is a failure; a second line follows only when the dumper has stopped
    // answering.
    if (init_bus() == 0) {
        out.report_line(tr("Initialize device error."));
        if (dumper_stopped_answering())
            out.report_line(stopped_answering_line());
        outcome.stage = InfoOutcome::Stage::bus_init_failed;
        return outcome;
    }
    std::vector<uint8_t> head(catalogue_key_span, 0);
    // The buffer is zero-filled and must come back whole: any count other than catalogue_key_span
    // is a read failure.
    if (device_link.bus_read(0, head.data(), catalogue_key_span) != catalogue_key_span) {
        out.report_line(tr("Read ROM error."));
        if (dumper_stopped_answering())
            out.report_line(stopped_answering_line());
        outcome.stage = InfoOutcome::Stage::read_failed;
        return outcome;
    }
    claim.release();

    outcome.identification = CartridgeIdentifier::identify(head.data(), head.size());
    // Steps are replayed in their order; a later select step of the same kind overwrites the
    // earlier value.
    for (const InfoStep &step : outcome.identification.steps) {
        switch (step.kind) {
        case InfoStep::Kind::line:
            out.report_line(step.text);
            break;
        case InfoStep::Kind::rule:
            out.report_rule();
            break;
        case InfoStep::Kind::select_rom_size:
            outcome.romSize = step.value;
            break;
        case InfoStep::Kind::select_mmc_type:
            outcome.mmcType = step.value;
            break;
        case InfoStep::Kind::select_sav_size:
            outcome.savSize = step.value;
            break;
        }
    }
    outcome.cartridge = outcome.identification.catalogue;
    const CartridgeSource source = outcome.identification.source;
    // Any other source gives not_identified, while the lines and selections already replayed stay
    // in the outcome.
    outcome.stage = source == CartridgeSource::catalogue || source == CartridgeSource::header
                        ? InfoOutcome::Stage::identified
                        : InfoOutcome::Stage::not_identified;
    return outcome;
}
