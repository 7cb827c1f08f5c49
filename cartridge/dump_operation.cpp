/*
 * Runs one cartridge dump as a ScriptWorker. The mapper script, started by run_script, calls back
 * into the overrides here for the request's fields, the dump buffer and its fill position,
 * progress, cancel and cartridge reads. run resets every per-run field, then goes through the
 * target check, read, save and report, and each of its exits passes through finish. For a ROM read
 * twice, dumpBuffer and bytesRead switch to a second Buffer for the second run and back
 * afterwards. While rereads is set, cartridge reads go through RangeRereads. pass only steers how
 * progress is shown.
 */
#include "dump_operation.h"

#include "cartridge_claim.h"
#include "dat_library.h"
#include "range_rereads.h"
#include "script_host.h"

#include "device_link.h"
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
    // A size of zero or less maps nothing, so data() is null while missing() stays false.
    explicit Buffer(int size) : length(size > 0 ? static_cast<std::size_t>(size) : 0) {
        if (length == 0)
            return;
        // Anonymous pages come zero-filled, which gives the zero bytes of unread parts;
        // MAP_POPULATE asks for every page at mapping time.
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
    // An empty dump also has null data, so a null pointer alone does not mean failure.
    bool missing() const { return length > 0 && !bytes; }
    std::size_t size() const { return length; }

  private:
    std::size_t length;
    uint8_t *bytes = nullptr;
};

DumpOperation::DumpOperation(DumpRequest request) : request(std::move(request)) {}

DumpOperation::~DumpOperation() = default;

void DumpOperation::announce(OperationReporter &out, const QString &targetPath) {
    out.report_line(tr("Reading data from ROM to file:") + QStringLiteral("\n") + targetPath);
}

namespace {

// How many more times the differing ranges are read, at most, for two reads to agree.
constexpr int most_rereads = 3;

} // namespace

OperationResult DumpOperation::run(OperationReporter &out, DeviceClaim claim) {
    // Every field of a previous run is reset so one object can run again; old reports are dropped
    // before anything can fail.
    reporter = &out;
    pass = ReadPass::single;
    bytesRead = 0;
    bufferSize = 0;
    dumpBuffer = nullptr;
    buffer.reset();
    romReport.reset();
    saveReport.reset();

    // Before the cartridge is read, which takes minutes: a file that cannot be saved is said now.
    if (!target_can_be_saved())
        return finish(OperationResult::failure);
    // A failed read is checked against the dumper's state so that a dumper that stopped answering
    // gets its own line.
    if (!read_cartridge(std::move(claim))) {
        if (dumper_stopped_answering())
            reporter->report_line(stopped_answering_line());
        return finish(OperationResult::failure);
    }
    // The image is complete here and not yet saved.
    if (!save_image())
        return finish(OperationResult::failure);
    // Only once the file is safe: the report tells about the image and never changes the result.
    report_on_image();
    return finish(OperationResult::success);
}

void DumpOperation::report_on_image() {
    // Without a QCoreApplication instance the folder is left empty rather than asking for
    // applicationDirPath.
    const QString program_folder =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    // Any operation other than op_read_ram is reported as a ROM.
    if (request.operation != op_read_ram)
        romReport = DumpReport::rom(dumpBuffer, bufferSize, dat_folders(program_folder));
    else
        saveReport = DumpReport::save(dumpBuffer, bufferSize);
    // Exactly one of the two reports was just set, so whether romReport holds a value picks the
    // lines.
    for (const QString &line : romReport ? romReport->lines : saveReport->lines)
        reporter->report_line(line);
}

OperationResult DumpOperation::finish(OperationResult result) {
    // Every exit of run passes here, so the bar always reaches its end and the mapping is
    // released. dumpBuffer is nulled so that no pointer into the unmapped memory remains.
    reporter->report_progress(1, 1);
    dumpBuffer = nullptr;
    buffer.reset();
    return result;
}

bool DumpOperation::read_cartridge(DeviceClaim claim) {
    if (!claim.held())
        claim = claim_dumper_for_cartridge(*reporter);
    if (!claim.held())
        return false;

    if (!find_device("c:")) {
        reporter->report_line(tr("Can not found device."));
        return false;
    }
    if (init_bus() == 0) {
        reporter->report_line(tr("Initialize device error."));
        return false;
    }

    // savSize is used for RAM and romSize for ROM; any other operation gets zero, and so an empty
    // buffer.
    bufferSize = request.operation == op_read_ram   ? request.savSize
                 : request.operation == op_read_rom ? request.romSize
                                                    : 0;
    buffer = std::make_unique<Buffer>(bufferSize);
    // Only a failed mapping stops here; a zero size passes with a null buffer.
    if (buffer->missing()) {
        reporter->report_line(tr("Not enough memory for the dump."));
        return false;
    }
    dumpBuffer = buffer->data();
    // Reading twice applies only to ROM dumps; a RAM dump with readTwice set is read once.
    if (request.readTwice && request.operation == op_read_rom)
        return read_twice_and_compare();
    return run_script(*this);
}

bool DumpOperation::read_twice_and_compare() {
    // The second buffer lives only in this call; read_ranges_again receives its data while it is
    // still mapped.
    Buffer second(bufferSize);
    if (second.missing()) {
        reporter->report_line(tr("Not enough memory for the dump."));
        return false;
    }
    pass = ReadPass::first;
    if (!run_script(*this))
        return false;

    reporter->report_line(tr("Reading the ROM a second time to compare."));
    // The first run's buffer and fill position are set aside and restored after the second run,
    // even when that run fails. The saved image and bytes_read therefore describe the first read.
    uint8_t *const first = dumpBuffer;
    const int firstFill = bytesRead;
    dumpBuffer = second.data();
    bytesRead = 0;
    pass = ReadPass::second;
    const bool read = run_script(*this);
    dumpBuffer = first;
    bytesRead = firstFill;
    if (!read)
        return false;

    // Ranges less than a sector apart are read again together anyway.
    const std::vector<ByteRange> ranges = differing_ranges(
        first, second.data(), bufferSize, static_cast<int>(protocol::read_sector_size));
    // Identical reads need no further run; the first buffer is the image.
    if (ranges.empty()) {
        reporter->report_line(tr("Both reads agree."));
        return true;
    }
    return read_ranges_again(ranges, second.data());
}

bool DumpOperation::read_ranges_again(const std::vector<ByteRange> &ranges, const uint8_t *second) {
    reporter->report_line(ranges.size() == 1
                              ? tr("1 range differs, reading it again:")
                              : tr("%1 ranges differ, reading them again:").arg(ranges.size()));
    for (const ByteRange &range : ranges)
        reporter->report_line(range_text(range));

    // Each pass restarts the script's fill position at 0 as a fresh dump would. The first read's
    // fill position is restored once the loop is done.
    const int firstFill = bytesRead;
    pass = ReadPass::ranges;
    rereads = std::make_unique<RangeRereads>(ranges, dumpBuffer, second);
    bool read = true;
    // Runs at most most_rereads passes and stops early after a failed run or once no range is
    // open. For example, two ranges that agree after passes 1 and 2 take two passes.
    for (int attempt = 1; read && attempt <= most_rereads && !rereads->open_ranges().empty();
         ++attempt) {
        reporter->report_line(
            tr("Reading the differing ranges again (%1 of %2).").arg(attempt).arg(most_rereads));
        rereads->begin_pass();
        bytesRead = 0;
        read = run_script(*this);
        // end_pass runs only after a complete run; a failed run leaves its pass unended and ends
        // the loop.
        if (read)
            for (const ByteRange &range : rereads->end_pass())
                reporter->report_line(tr("%1 reads the same twice now.").arg(range_text(range)));
    }
    bytesRead = firstFill;
    // Moving rereads into a local ends the reread mode before any return, so later cartridge reads
    // go straight to the bus. The object is freed when the call returns.
    const std::unique_ptr<RangeRereads> done = std::move(rereads);
    if (!read)
        return false;

    const std::vector<ByteRange> open = done->open_ranges();
    // The image is patched only when every range agreed; otherwise the whole dump fails and no
    // file is written.
    if (open.empty()) {
        done->apply(dumpBuffer);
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
    // The check uses the requested size before any buffer exists; a negative size is checked as
    // zero.
    const int size = request.operation == op_read_ram ? request.savSize : request.romSize;
    const SaveCheck check = check_save_target(QFile::encodeName(request.targetPath).toStdString(),
                                              static_cast<uint64_t>(size > 0 ? size : 0));
    if (check.problem == SaveProblem::none)
        return true;
    const QString folder = QFile::decodeName(QByteArray::fromStdString(check.folder));
    QString reason;
    switch (check.problem) {
    // none returned above; this case only makes the switch cover every value.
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
    // Writes the whole buffer whatever the fill position; bytes the script never read stay zero.
    if (replace_file_durably(QFile::encodeName(request.targetPath).toStdString(), dumpBuffer,
                             buffer->size()))
        return true;
    reporter->report_line(tr("Save file error.") + request.targetPath);
    return false;
}

int DumpOperation::dump_operation() const {
    return request.operation;
}
QString DumpOperation::dump_script_path() const {
    return request.scriptPath;
}
int DumpOperation::dump_rom_size() const {
    return request.romSize;
}
int DumpOperation::dump_sav_size() const {
    return request.savSize;
}
uint8_t *DumpOperation::dump_buffer() {
    return dumpBuffer;
}
int DumpOperation::dump_buffer_size() const {
    return bufferSize;
}
// During rereads this counts from 0 in each pass rather than along the saved image.
int DumpOperation::fill_position() const {
    return bytesRead;
}
void DumpOperation::set_fill_position(int position) {
    bytesRead = position;
}
bool DumpOperation::cancel_requested() const {
    return reporter->cancel_requested();
}
void DumpOperation::report_log(const QString &text) {
    reporter->report_line(text);
}
// In the second pass with max 1000 and ile 400, done is 1400 of a total of 2000. scale keeps total
// within int: a max of 2^30 doubles to 2^31, one above int's largest, so scale is 2 and the bar
// shows done/2 of 2^30.
void DumpOperation::report_progress(int ile, int max) {
    switch (pass) {
    case ReadPass::single:
        reporter->report_progress(ile, max);
        return;
    case ReadPass::first:
    case ReadPass::second: {
        // The two whole reads share the bar: the first fills its first half, the second the rest.
        const int64_t done = (pass == ReadPass::second ? int64_t(max) : 0) + ile;
        const int64_t total = 2 * int64_t(max);
        const int64_t scale = total / std::numeric_limits<int>::max() + 1;
        reporter->report_progress(static_cast<int>(done / scale), static_cast<int>(total / scale));
        return;
    }
    case ReadPass::ranges:
        // A few sectors each time: the bar stays where the second read left it.
        return;
    }
}

// Without rereads, reads go straight to the cartridge through ScriptWorker.
int32_t DumpOperation::read_from_cartridge(int32_t address, uint8_t *into, uint32_t length) {
    if (!rereads)
        return ScriptWorker::read_from_cartridge(address, into, length);
    return rereads->read(address, bytesRead, length,
                         [this](int32_t at, uint8_t *to, uint32_t count) {
                             return ScriptWorker::read_from_cartridge(at, to, count);
                         });
}
