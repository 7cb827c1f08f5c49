#include "famicom_thread.h"

#include "cartridge_claim.h"

#include <utility>

// The mapper script runs on this thread, and the interpreter stops deep recursion by measuring the
// thread's stack: a size of our own keeps that the same whatever the user's stack limit is.
constexpr uint kScriptStackBytes = 8 * 1024 * 1024;

FamicomThread::FamicomThread() {
    setStackSize(kScriptStackBytes);
}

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
