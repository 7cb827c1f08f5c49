// The cartridge worker: runs one dump per launch on its own thread, configured by the members
// below, and reports its lines, progress and result through its signals. One object, made by the
// main tab, serves every dump.
#pragma once

#include "dump_operation.h"
#include "operation_thread.h"

#include <QString>

class FamicomThread final : public OperationThread {
    Q_OBJECT

  public:
    static constexpr int op_read_rom = ScriptWorker::op_read_rom;
    static constexpr int op_read_ram = ScriptWorker::op_read_ram;

    FamicomThread();
    ~FamicomThread() override;

    // Written before each launch.
    QString targetPath;
    QString scriptPath;
    int operation = op_read_rom;
    int romSize = 0;
    int savSize = 0;

    // The fill position and size of the dump buffer of the last run, set as it ends. The buffer
    // itself belongs to the run's DumpOperation.
    int bytesRead = 0;
    int bufferSize = 0;

  public slots:
    // The user's cancel: a running dump stops at its script's next call into the dumper and
    // writes no file.
    void canceled();

  protected:
    DeviceClaim claim_dumper() override;
    void announce() override;
    OperationResult perform(DeviceClaim claim) override;
};
