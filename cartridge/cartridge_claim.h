// The claim on the dumper that the cartridge operations (the Info report and the dumps) take.
#pragma once

#include "device_claim.h"

class OperationReporter;

// Takes the dumper for a cartridge operation; reports why not when a firmware update holds it.
DeviceClaim claim_dumper_for_cartridge(OperationReporter &out);
