// How the cartridge operations (the Info report and the dumps) take the dumper and find it.
#pragma once

#include "device_claim.h"

class OperationReporter;

// Takes the dumper for a cartridge operation; reports why not when a firmware update holds it.
DeviceClaim claim_dumper_for_cartridge(OperationReporter &out);

// Finds the dumper, as every cartridge operation looks for it, and keeps it in `claim`; null when
// there is none or the claim is not held.
Dumper *find_dumper_for_cartridge(DeviceClaim &claim);
