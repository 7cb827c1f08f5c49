/*
 * Defines the zero-initialized process-wide DeviceLink record.
 */
#include "device_link.h"

DeviceLink device_link{};
