// A dump of the cartridge ROM or save RAM to a file. Its stages, in order:
//   0. check that the target file can be saved (its folder, the permission, the free space);
//   1. read: take the dumper, find it, start the bus, and let the mapper script fill the dump
//      buffer; the dumper is held for this stage only. A ROM dump asked to read twice runs the
//      script a second time into a second buffer, and where the two differ reads those ranges
//      again (RangeRereads) until two reads of each agree, or fails naming them;
//   2. save: write the whole buffer to the target file, replacing it only once complete and
//      flushed to the disk;
//   3. report: the hashes of the saved image and what they and its header say (DumpReport);
// then the closing progress step. The result is the run's return value; lines and progress go
// to the reporter, and the reporter's cancel ends the read at the script's next native call,
// with no file written.
#pragma once

#include "device_claim.h"
#include "dump_report.h"
#include "differing_ranges.h"
#include "operation_reporter.h"
#include "script_worker.h"

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct DumpRequest {
    // ScriptWorker::op_read_rom or ScriptWorker::op_read_ram.
    int operation = ScriptWorker::op_read_rom;
    QString scriptPath;
    QString targetPath;
    int romSize = 0;
    int savSize = 0;
    // ROM dumps only: read the cartridge twice and compare, as worn or dirty contacts can give
    // bytes that differ from read to read.
    bool readTwice = false;
};

class RangeRereads;

class DumpOperation : private ScriptWorker {
    Q_DECLARE_TR_FUNCTIONS(DumpOperation)

  public:
    explicit DumpOperation(DumpRequest request);
    ~DumpOperation();

    // The line that tells that a dump to `targetPath` has started.
    static void announce(OperationReporter &out, const QString &targetPath);

    // Runs the dump to its end on the calling thread. Uses `claim` when the caller has taken the
    // dumper already, and takes it itself otherwise.
    OperationResult run(OperationReporter &out, DeviceClaim claim = DeviceClaim());

    // The fill position of the dump buffer (the bytes the script has read) and the buffer's
    // size, in the current or the last run.
    int bytes_read() const { return bytesRead; }
    int buffer_size() const { return bufferSize; }
    // The report on the image of the last ROM or save dump that was saved; nothing otherwise.
    const std::optional<RomReport> &rom_report() const { return romReport; }
    const std::optional<SaveReport> &save_report() const { return saveReport; }

  private:
    class Buffer;

    // Which run of the script is going on: the only one of a plain dump, the first or second
    // whole read of a dump read twice, or a read of the ranges in which these differ.
    enum class ReadPass { single, first, second, ranges };

    bool target_can_be_saved();
    bool read_cartridge(DeviceClaim claim);
    bool read_twice_and_compare();
    bool read_ranges_again(const std::vector<ByteRange> &ranges, const uint8_t *second);
    bool save_image();
    void report_on_image();
    OperationResult finish(OperationResult result);

    int dump_operation() const override;
    QString dump_script_path() const override;
    int dump_rom_size() const override;
    int dump_sav_size() const override;
    uint8_t *dump_buffer() override;
    int dump_buffer_size() const override;
    int fill_position() const override;
    void set_fill_position(int position) override;
    bool cancel_requested() const override;
    void report_log(const QString &text) override;
    void report_progress(int ile, int max) override;
    int32_t read_from_cartridge(int32_t address, uint8_t *into, uint32_t length) override;

    const DumpRequest request;
    OperationReporter *reporter = nullptr;
    std::unique_ptr<Buffer> buffer;
    // The dump buffer of the current run, its size and its fill position.
    uint8_t *dumpBuffer = nullptr;
    int bufferSize = 0;
    int bytesRead = 0;
    std::optional<RomReport> romReport;
    std::optional<SaveReport> saveReport;
    ReadPass pass = ReadPass::single;
    // While the differing ranges are read again.
    std::unique_ptr<RangeRereads> rereads;
};
