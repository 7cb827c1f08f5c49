#include "dump_operation.h"

#include "dat_library.h"
#include "differing_ranges.h"
#include "range_rereads.h"
#include "script_host.h"

#include "dumper_access.h"
#include "dumper_bus.h"

#include "device_protocol.h"
#include "save_file.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>

#include <sys/mman.h>

#include <cstddef>
#include <limits>
#include <utility>

// The dump buffer: zero-filled, so that bytes the script did not read are 0 in the file, and
// page-aligned, as reads that bypass the file cache want it. It is mapped with all its pages at
// once: touching fresh pages one by one costs more than reading the cartridge.
class DumpOperation::Buffer {
  public:
    explicit Buffer(int size) : length(size > 0 ? static_cast<std::size_t>(size) : 0) {
        if (length == 0)
            return;
        void *mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (mapped != MAP_FAILED)
            bytes = static_cast<uint8_t *>(mapped);
    }
    ~Buffer() {
        if (bytes)
            munmap(bytes, length);
    }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;

    // Null when the memory could not be had, or for an empty dump.
    uint8_t *data() const { return bytes; }
    bool missing() const { return length > 0 && !bytes; }
    std::size_t size() const { return length; }

  private:
    std::size_t length;
    uint8_t *bytes = nullptr;
};

namespace {

// Which run of the script is going on: the only one of a plain dump, the first or second whole
// read of a dump read twice, or a read of the ranges in which these differ.
enum class ReadPass { single, first, second, ranges };

// How many more times the differing ranges are read, at most, for two reads to agree.
constexpr int most_rereads = 3;

// What one run of the script reports, on to the dump's reporter: lines and the cancel as they
// are, and the progress as the run shares the bar with the other runs of the dump.
class PassReporter final : public OperationReporter {
  public:
    PassReporter(OperationReporter &out, ReadPass pass) : out(out), pass(pass) {}

    void report_line(const QString &text) override { out.report_line(text); }
    void report_rule() override { out.report_rule(); }
    bool cancel_requested() const override { return out.cancel_requested(); }
    void report_progress(int ile, int max) override {
        switch (pass) {
        case ReadPass::single:
            out.report_progress(ile, max);
            return;
        case ReadPass::first:
        case ReadPass::second: {
            // The two whole reads share the bar: the first fills its first half, the second the
            // rest.
            const int64_t done = (pass == ReadPass::second ? int64_t(max) : 0) + ile;
            const int64_t total = 2 * int64_t(max);
            const int64_t scale = total / std::numeric_limits<int>::max() + 1;
            out.report_progress(static_cast<int>(done / scale), static_cast<int>(total / scale));
            return;
        }
        case ReadPass::ranges:
            // A few sectors each time: the bar stays where the second read left it.
            return;
        }
    }

  private:
    OperationReporter &out;
    const ReadPass pass;
};

} // namespace

DumpOperation::DumpOperation(DumpRequest request)
    : request(std::move(request)), claim(std::make_unique<DeviceClaim>()) {}

DumpOperation::~DumpOperation() = default;

bool DumpOperation::take_dumper(OperationReporter &out) {
    *claim = claim_dumper_for_cartridge(out);
    return claim->held();
}

void DumpOperation::announce(OperationReporter &out) {
    out.report_line(tr("Reading data from ROM to file:") + QStringLiteral("\n") +
                    request.targetPath);
}

OperationResult DumpOperation::run(OperationReporter &out) {
    reporter = &out;
    outcome = DumpResult{};
    buffer.reset();

    // Before the cartridge is read, which takes minutes: a file that cannot be saved is said now.
    if (!target_can_be_saved()) {
        outcome.stage = DumpResult::Stage::refused;
        return finish(OperationResult::failure);
    }
    if (!read_cartridge())
        return finish(OperationResult::failure);
    // The image is complete here and not yet saved.
    if (!save_image()) {
        outcome.stage = DumpResult::Stage::save_failed;
        return finish(OperationResult::failure);
    }
    outcome.stage = DumpResult::Stage::saved;
    // Only once the file is safe: the report tells about the image and never changes the result.
    report_on_image();
    return finish(OperationResult::success);
}

void DumpOperation::report_on_image() {
    const QString program_folder =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    const uint8_t *image = buffer->data();
    if (request.operation != op_read_ram)
        outcome.romReport = DumpReport::rom(image, outcome.bufferSize, dat_folders(program_folder));
    else
        outcome.saveReport = DumpReport::save(image, outcome.bufferSize);
    for (const QString &line :
         outcome.romReport ? outcome.romReport->lines : outcome.saveReport->lines)
        reporter->report_line(line);
}

OperationResult DumpOperation::finish(OperationResult result) {
    // A run that ended before its read stage has still the dumper that take_dumper() took.
    claim->release();
    reporter->report_progress(1, 1);
    buffer.reset();
    return result;
}

bool DumpOperation::read_cartridge() {
    if (!claim->held())
        *claim = claim_dumper_for_cartridge(*reporter);
    if (!claim->held()) {
        outcome.stage = DumpResult::Stage::dumper_busy;
        return false;
    }
    Dumper *dumper = find_dumper_for_cartridge(*claim);
    if (!dumper) {
        reporter->report_line(tr("Can not found device."));
        outcome.stage = DumpResult::Stage::no_dumper;
        claim->release();
        return false;
    }
    outcome.volumeLabel = QString::fromStdString(dumper->volume_label());
    outcome.firmwareIdentity = QString::fromStdString(dumper->firmware_identity());

    bool read = false;
    if (dumper->init_bus() == 0) {
        reporter->report_line(tr("Initialize device error."));
        outcome.stage = DumpResult::Stage::bus_init_failed;
    } else {
        DumperBus bus(*dumper);
        read = read_with(bus);
        if (!read)
            outcome.stage = DumpResult::Stage::read_failed;
    }
    const bool stopped = !read && dumper->stopped_answering();
    // The dumper is not needed to save the image.
    claim->release();
    if (stopped)
        reporter->report_line(stopped_answering_line());
    return read;
}

bool DumpOperation::read_with(CartridgeBus &bus) {
    outcome.bufferSize = request.operation == op_read_ram   ? request.savSize
                         : request.operation == op_read_rom ? request.romSize
                                                            : 0;
    buffer = std::make_unique<Buffer>(outcome.bufferSize);
    if (buffer->missing()) {
        reporter->report_line(tr("Not enough memory for the dump."));
        return false;
    }
    if (request.readTwice && request.operation == op_read_rom)
        return read_twice_and_compare(bus);
    PassReporter out(*reporter, ReadPass::single);
    const ScriptOutcome read = run_pass(buffer->data(), bus, out);
    outcome.bytesRead = read.filled;
    return read.ok;
}

ScriptOutcome DumpOperation::run_pass(uint8_t *into, CartridgeBus &bus, OperationReporter &out) {
    const MapperKind &kind = mapper_kind(request.mmcType);
    ScriptRun script;
    script.operation = request.operation;
    script.scriptPath = request.scriptPath;
    script.entry =
        QString::fromLatin1(request.operation == op_read_ram ? kind.saveEntry : kind.romEntry);
    script.size = outcome.bufferSize;
    script.buffer = into;
    return run_script(script, bus, out);
}

bool DumpOperation::read_twice_and_compare(CartridgeBus &bus) {
    Buffer second(outcome.bufferSize);
    if (second.missing()) {
        reporter->report_line(tr("Not enough memory for the dump."));
        return false;
    }
    uint8_t *const first = buffer->data();
    PassReporter firstOut(*reporter, ReadPass::first);
    const ScriptOutcome firstRead = run_pass(first, bus, firstOut);
    outcome.bytesRead = firstRead.filled;
    if (!firstRead.ok)
        return false;

    reporter->report_line(tr("Reading the ROM a second time to compare."));
    PassReporter secondOut(*reporter, ReadPass::second);
    if (!run_pass(second.data(), bus, secondOut).ok)
        return false;

    // Ranges less than a sector apart are read again together anyway.
    const std::vector<ByteRange> ranges = differing_ranges(
        first, second.data(), outcome.bufferSize, static_cast<int>(protocol::read_sector_size));
    if (ranges.empty()) {
        reporter->report_line(tr("Both reads agree."));
        return true;
    }
    return read_ranges_again(ranges, second.data(), bus);
}

bool DumpOperation::read_ranges_again(const std::vector<ByteRange> &ranges, uint8_t *second,
                                      CartridgeBus &bus) {
    reporter->report_line(ranges.size() == 1
                              ? tr("1 range differs, reading it again:")
                              : tr("%1 ranges differ, reading them again:").arg(ranges.size()));
    for (const ByteRange &range : ranges)
        reporter->report_line(range_text(range));

    uint8_t *const first = buffer->data();
    RangeRereads rereads(ranges, first, second, bus);
    PassReporter out(*reporter, ReadPass::ranges);
    bool read = true;
    for (int attempt = 1; read && attempt <= most_rereads && !rereads.open_ranges().empty();
         ++attempt) {
        reporter->report_line(
            tr("Reading the differing ranges again (%1 of %2).").arg(attempt).arg(most_rereads));
        rereads.begin_pass();
        // The second read is kept in the rereads; its buffer takes what this pass reads.
        read = run_pass(second, rereads, out).ok;
        if (read)
            for (const ByteRange &range : rereads.end_pass())
                reporter->report_line(tr("%1 reads the same twice now.").arg(range_text(range)));
    }
    if (!read)
        return false;

    const std::vector<ByteRange> open = rereads.open_ranges();
    if (open.empty()) {
        rereads.apply(first);
        reporter->report_line(
            tr("Every range that differed has read the same twice; the dump keeps those bytes."));
        return true;
    }
    reporter->report_line(tr("These ranges never read the same twice:"));
    for (const ByteRange &range : open)
        reporter->report_line(range_text(range));
    reporter->report_line(tr("The reads of the ROM do not agree; no file was written."));
    return false;
}

bool DumpOperation::target_can_be_saved() {
    const int size = request.operation == op_read_ram ? request.savSize : request.romSize;
    const SaveCheck check = check_save_target(QFile::encodeName(request.targetPath).toStdString(),
                                              static_cast<uint64_t>(size > 0 ? size : 0));
    if (check.problem == SaveProblem::none)
        return true;
    const QString folder = QFile::decodeName(QByteArray::fromStdString(check.folder));
    QString reason;
    switch (check.problem) {
    case SaveProblem::none:
        break;
    case SaveProblem::no_folder:
        reason = tr("The folder %1 does not exist.").arg(folder);
        break;
    case SaveProblem::folder_not_writable:
        reason = tr("The folder %1 cannot be written to: it is read-only, or you may not write "
                    "there.")
                     .arg(folder);
        break;
    case SaveProblem::is_a_folder:
        reason = tr("That name is a folder, not a file.");
        break;
    case SaveProblem::no_space:
        reason = tr("The disk of %1 has %2 bytes free; the dump needs %3.")
                     .arg(folder)
                     .arg(check.free_bytes)
                     .arg(size);
        break;
    case SaveProblem::link_loop:
        reason = tr("That name is a symbolic link that leads back to itself.");
        break;
    }
    reporter->report_line(tr("Save file error.") + request.targetPath);
    reporter->report_line(reason);
    return false;
}

bool DumpOperation::save_image() {
    if (replace_file_durably(QFile::encodeName(request.targetPath).toStdString(), buffer->data(),
                             buffer->size()))
        return true;
    reporter->report_line(tr("Save file error.") + request.targetPath);
    return false;
}
