/*
 * Runs the Info command: it claims the dumper, prints its label and firmware, initialises the bus,
 * reads the cartridge's first 8192 bytes and releases the claim. It then has CartridgeIdentifier
 * judge those bytes and replays the steps. Lines and rules go to the reporter, and preselections
 * are stored in the outcome. Each failure prints a line, records its stage and returns early, so
 * `stage` tells the caller how far the run got.
 */
#include "info_report.h"

#include "dumper_access.h"
#include "operation_reporter.h"

#include <vector>

InfoOutcome InfoReport::run(OperationReporter &out) {
    InfoOutcome outcome;
    // The dumper is looked up through the claim, so nothing touches the device unless the claim is
    // held.
    DeviceClaim claim = claim_dumper_for_cartridge(out);
    if (!claim.held()) {
        outcome.stage = InfoOutcome::Stage::dumper_busy;
        return outcome;
    }

    Dumper *dumper = find_dumper_for_cartridge(claim);
    if (!dumper) {
        out.report_line(tr("Can not found dump device."));
        outcome.stage = InfoOutcome::Stage::no_dumper;
        return outcome;
    }
    outcome.volumeLabel = QString::fromStdString(dumper->volume_label());
    outcome.firmwareIdentity = QString::fromStdString(dumper->firmware_identity());
    out.report_line(tr("--Device information--"));
    out.report_line(tr("Driver label: ") + outcome.volumeLabel);
    out.report_line(tr("Device firmware: ") + outcome.firmwareIdentity);
    out.report_line(tr("\r\n"));

    // A zero return from init_bus is taken as failure; stopped_answering adds a further line when
    // the device went silent.
    if (dumper->init_bus() == 0) {
        out.report_line(tr("Initialize device error."));
        if (dumper->stopped_answering())
            out.report_line(stopped_answering_line());
        outcome.stage = InfoOutcome::Stage::bus_init_failed;
        return outcome;
    }
    std::vector<uint8_t> head(catalogue_key_span, 0);
    // A short read counts as failure; only the full 8192 bytes are passed on.
    if (dumper->bus_read(0, head.data(), catalogue_key_span) != catalogue_key_span) {
        out.report_line(tr("Read ROM error."));
        if (dumper->stopped_answering())
            out.report_line(stopped_answering_line());
        outcome.stage = InfoOutcome::Stage::read_failed;
        return outcome;
    }
    // Identification works only from the copy in `head`, so the device is freed before it.
    claim.release();

    outcome.identification = CartridgeIdentifier::identify(head.data(), head.size());
    // Steps are carried out in order. A later preselection of the same kind would overwrite an
    // earlier one in the outcome.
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
    // Copied whatever the source; it stays default-constructed unless the catalogue matched.
    outcome.cartridge = outcome.identification.catalogue;
    const CartridgeSource source = outcome.identification.source;
    // Blank and unknown sources both end as not_identified.
    outcome.stage = source == CartridgeSource::catalogue || source == CartridgeSource::header
                        ? InfoOutcome::Stage::identified
                        : InfoOutcome::Stage::not_identified;
    return outcome;
}
