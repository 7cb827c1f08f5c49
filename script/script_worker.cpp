/*
 * Default cartridge reads use the device link; without one, nothing is delivered.
 */
#include "script_worker.h"

#include "device_link.h"

int32_t ScriptWorker::read_from_cartridge(int32_t address, uint8_t *into, uint32_t length) {
    return device_link.bus_read ? device_link.bus_read(address, into, length) : 0;
}
