/*
 * Hands each launch of the worker thread to a fresh DumpOperation, built from the public fields.
 * When the dump ends, it copies back the buffer's fill position and size, so they outlive that
 * operation.
 */
#include "famicom_thread.h"

#include "cartridge_claim.h"

#include <utility>

FamicomThread::FamicomThread() = default;

FamicomThread::~FamicomThread() {
    stop_and_wait();
}

void FamicomThread::canceled() {
    cancelFlag = 1;
}

DeviceClaim FamicomThread::claim_dumper() {
    return claim_dumper_for_cartridge(*this);
}

void FamicomThread::announce() {
    DumpOperation::announce(*this, targetPath);
}

OperationResult FamicomThread::perform(DeviceClaim claim) {
    DumpOperation dump({operation, scriptPath, targetPath, romSize, savSize});
    const OperationResult result = dump.run(*this, std::move(claim));
    bytesRead = dump.bytes_read();
    bufferSize = dump.buffer_size();
    return result;
}
