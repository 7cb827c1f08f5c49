#include "famicom_thread.h"

#include "device_link.h"
#include "script_host.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace {

// The dump buffer: zero-filled, so that bytes the script did not read are 0 in the file, and
// page-aligned, as reads that bypass the file cache want it. It is mapped with all its pages at
// once: touching fresh pages one by one costs more than reading the cartridge.
class DumpBuffer {
  public:
    explicit DumpBuffer(int size) : length(size > 0 ? static_cast<std::size_t>(size) : 0) {
        if (length == 0)
            return;
        void *mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (mapped != MAP_FAILED)
            bytes = static_cast<uint8_t *>(mapped);
    }
    ~DumpBuffer() {
        if (bytes)
            munmap(bytes, length);
    }
    DumpBuffer(const DumpBuffer &) = delete;
    DumpBuffer &operator=(const DumpBuffer &) = delete;

    // Null when the memory could not be had, or for an empty dump.
    uint8_t *data() const { return bytes; }

  private:
    std::size_t length;
    uint8_t *bytes = nullptr;
};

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

// The mapper script runs on this thread, and the interpreter stops deep recursion by measuring the
// thread's stack: a size of our own keeps that the same whatever the user's stack limit is.
constexpr uint kScriptStackBytes = 8 * 1024 * 1024;

FamicomThread::FamicomThread() : QThread(nullptr) {
    setStackSize(kScriptStackBytes);
}

int FamicomThread::dump_operation() const {
    return operation;
}
QString FamicomThread::dump_script_path() const {
    return scriptPath;
}
int FamicomThread::dump_rom_size() const {
    return romSize;
}
int FamicomThread::dump_sav_size() const {
    return savSize;
}
uint8_t *FamicomThread::dump_buffer() {
    return dumpBuffer;
}
int FamicomThread::dump_buffer_size() const {
    return bufferSize;
}
int FamicomThread::fill_position() const {
    return bytesRead;
}
void FamicomThread::set_fill_position(int position) {
    bytesRead = position;
}
bool FamicomThread::cancel_requested() const {
    return cancelFlag.load() != 0;
}
void FamicomThread::report_log(const QString &text) {
    emit log(text);
}
void FamicomThread::report_progress(int ile, int max) {
    emit set_progress(ile, max);
}

void FamicomThread::canceled() {
    cancelFlag = 1;
}

void FamicomThread::finish(int err) {
    emit set_progress(1, 1);
    emit error(err);
}

void FamicomThread::run() {
    cancelFlag = 0;
    bytesRead = 0;
    dumpBuffer = nullptr;

    if (!find_device("c:")) {
        emit log(tr("Can not found device."));
        finish(0);
        return;
    }
    if (init_bus() == 0) {
        emit log(tr("Initialize device error."));
        finish(0);
        return;
    }

    bufferSize = operation == op_read_ram ? savSize : operation == op_read_rom ? romSize : 0;
    const DumpBuffer buffer(bufferSize);
    if (bufferSize > 0 && !buffer.data()) {
        emit log(tr("Not enough memory for the dump."));
        finish(0);
        return;
    }
    dumpBuffer = buffer.data();

    int result = 0;
    if (run_script(*this)) {
        const std::size_t size = bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 0;
        if (replace_file(QFile::encodeName(targetPath), dumpBuffer, size))
            result = 1;
        else
            emit log(tr("Save file error.") + targetPath);
    }
    finish(result);
    dumpBuffer = nullptr;
}
