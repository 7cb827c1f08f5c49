#include "dump_operation.h"

#include "cartridge_claim.h"
#include "script_host.h"

#include "device_link.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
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
    std::size_t size() const { return length; }

  private:
    std::size_t length;
    uint8_t *bytes = nullptr;
};

namespace {

// Writes the bytes to a new file beside `path` and renames it over `path` once it is complete on
// disk, so that a failed save leaves an existing file as it was.
bool replace_file(const QByteArray &path, const uint8_t *data, std::size_t size) {
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = path + ".part" + QByteArray::number(static_cast<qint64>(getpid())) + "-" +
                    QByteArray::number(attempt);
        fd = open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    bool ok = true;
    for (std::size_t done = 0; ok && done < size;) {
        const ssize_t written = write(fd, data + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        ok = written > 0;
        if (ok)
            done += static_cast<std::size_t>(written);
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.constData(), path.constData()) == 0;
    if (!ok)
        unlink(temporary.constData());
    return ok;
}

} // namespace

DumpOperation::DumpOperation(DumpRequest request) : request(std::move(request)) {}

DumpOperation::~DumpOperation() = default;

void DumpOperation::announce(OperationReporter &out, const QString &targetPath) {
    out.report_line(tr("Reading data from ROM to file:") + QStringLiteral("\n") + targetPath);
}

OperationResult DumpOperation::run(OperationReporter &out, DeviceClaim claim) {
    reporter = &out;
    bytesRead = 0;
    bufferSize = 0;
    dumpBuffer = nullptr;
    buffer.reset();

    if (!read_cartridge(std::move(claim)))
        return finish(OperationResult::failure);
    // The image is complete here and not yet saved.
    if (!save_image())
        return finish(OperationResult::failure);
    return finish(OperationResult::success);
}

OperationResult DumpOperation::finish(OperationResult result) {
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

    bufferSize = request.operation == op_read_ram   ? request.savSize
                 : request.operation == op_read_rom ? request.romSize
                                                    : 0;
    buffer = std::make_unique<Buffer>(bufferSize);
    if (bufferSize > 0 && !buffer->data()) {
        reporter->report_line(tr("Not enough memory for the dump."));
        return false;
    }
    dumpBuffer = buffer->data();
    return run_script(*this);
}

bool DumpOperation::save_image() {
    if (replace_file(QFile::encodeName(request.targetPath), dumpBuffer, buffer->size()))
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
void DumpOperation::report_progress(int ile, int max) {
    reporter->report_progress(ile, max);
}
