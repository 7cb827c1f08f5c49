/*
 * Takes the dumper for a cartridge operation through a DeviceClaim, then finds it under that
 * claim, so claim_dumper_for_cartridge has to come first.
 */
#include "dumper_access.h"

#include "discovery.h"
#include "operation_reporter.h"

#include <QCoreApplication>

DeviceClaim claim_dumper_for_cartridge(OperationReporter &out) {
    DeviceClaim claim(DeviceUser::dump);
    // The claim is returned either way, so the caller checks held().
    if (!claim.held())
        out.report_line(QCoreApplication::translate(
            "CartridgeClaim",
            "The dumper is busy with a firmware update; try again when it has finished."));
    return claim;
}

Dumper *find_dumper_for_cartridge(DeviceClaim &claim) {
    return claim.hold(find_cartridge_dumper());
}
