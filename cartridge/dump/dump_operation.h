// A dump of the cartridge ROM or save RAM to a file. Its stages, in order:
//   0. check that the target file can be saved (its folder, the permission, the free space);
//   1. read: take the dumper, find it, start the bus, and let the mapper script fill the dump
//      buffer; the dumper is held for this stage only. A ROM dump asked to read twice runs the
//      script a second time into a second buffer, and where the two differ reads those ranges
//      again (RangeRereads) until two reads of each agree, or fails naming them;
//   2. save: write the whole buffer to the target file, replacing it only once complete and
//      flushed to the disk;
//   3. report: the hashes of the saved image and what they and its header say (DumpReport);
// then the closing progress step. Lines and progress go to the reporter, and the reporter's
// cancel ends the read at the script's next native call, with no file written. What the run
// found out stays in result() until the next run.
#pragma once

#include "dump_report.h"
#include "mapper_kinds.h"
#include "operation_job.h"
#include "script_run.h"

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CartridgeBus;
class DeviceClaim;
struct ByteRange;

struct DumpRequest {
    // op_read_rom or op_read_ram.
    int operation = op_read_rom;
    QString scriptPath;
    QString targetPath;
    int romSize = 0;
    int savSize = 0;
    // ROM dumps only: read the cartridge twice and compare, as worn or dirty contacts can give
    // bytes that differ from read to read.
    bool readTwice = false;
    // The MMC TYPE value: which of the script's functions the dump calls.
    int mmcType = linear_mapper.value;
};

struct DumpResult {
    // How far the dump came; the stages in the order a dump passes them.
    enum class Stage {
        not_run,         // no run yet
        refused,         // the target file cannot be saved; the dumper was not asked
        dumper_busy,     // a firmware update holds the dumper
        no_dumper,       // no dumper drive found
        bus_init_failed, // the bus-init command could not be sent
        read_failed,     // the script failed, a read fell short, the reads did not agree, or the
                         // user canceled
        save_failed,     // the image could not be saved
        saved,           // the file holds the image
    };
    Stage stage = Stage::not_run;
    bool dumper_found() const { return stage >= Stage::bus_init_failed; }

    // The dumper, once it was found.
    QString volumeLabel;
    QString firmwareIdentity;
    // The fill position of the dump buffer (the bytes the script read) and the buffer's size.
    int bytesRead = 0;
    int bufferSize = 0;
    // The report on the saved image of a ROM or a save dump.
    std::optional<RomReport> romReport;
    std::optional<SaveReport> saveReport;
};

class DumpOperation final : public OperationJob {
    Q_DECLARE_TR_FUNCTIONS(DumpOperation)

  public:
    explicit DumpOperation(DumpRequest request);
    ~DumpOperation() override;

    bool take_dumper(OperationReporter &out) override;
    // "Reading data from ROM to file:" and the target path.
    void announce(OperationReporter &out) override;
    OperationResult run(OperationReporter &out) override;

    const DumpResult &result() const { return outcome; }

  private:
    class Buffer;

    bool target_can_be_saved();
    bool read_cartridge();
    bool read_with(CartridgeBus &bus);
    bool read_twice_and_compare(CartridgeBus &bus);
    bool read_ranges_again(const std::vector<ByteRange> &ranges, uint8_t *second,
                           CartridgeBus &bus);
    // One run of the mapper script, filling `into`; its lines and progress go to `out`.
    ScriptOutcome run_pass(uint8_t *into, CartridgeBus &bus, OperationReporter &out);
    bool save_image();
    void report_on_image();
    OperationResult finish(OperationResult result);

    const DumpRequest request;
    // The dumper, from take_dumper() or the run's own claim until the read stage has ended.
    std::unique_ptr<DeviceClaim> claim;
    OperationReporter *reporter = nullptr;
    std::unique_ptr<Buffer> buffer;
    DumpResult outcome;
};
