// A 4 MiB dump from the dumper simulator through the whole path (worker, script host, mapper
// script, natives, device link), against plain uncached reads of DUMP.ROM in the chunk size
// the mapper script uses, measured in the same run. Prints both times and their ratio.
#include "drive_table.h"
#include "dump_operation.h"
#include "operation_thread.h"

#include "sim/demo/demo_cart.h"
#include "tests/support/simulator_mount.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// 4 MiB per dump. Fifteen rounds give median index 7. Buffers for the O_DIRECT reads are aligned
// to 4096 bytes.
constexpr int rom_size = 4 << 20;
constexpr int rounds = 15;
constexpr std::align_val_t alignment{4096};

struct AlignedDelete {
    // Memory from the aligned operator new[] has to go back through the delete[] overload taking
    // the same alignment.
    void operator()(uint8_t *bytes) const { ::operator delete[](bytes, alignment); }
};

// The chunk size that normal.nut reads with, taken from the script itself.
int script_chunk_size(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("const CHUNK = (0x[0-9A-Fa-f]+|[0-9]+)"))
            .match(QString::fromUtf8(file.readAll()));
    // toInt with base 0 accepts both the 0x form and decimal, so "const CHUNK = 0x8000" gives
    // 32768. A missing file or line gives 0, which main rejects.
    return match.hasMatch() ? match.captured(1).toInt(nullptr, 0) : 0;
}

// Times of one dump through the worker, from launch() on: until the script's first read
// began (device discovery, bus init, interpreter, script), until its last read ended, and until
// the result (file written).
struct WorkerTimes {
    double setup = -1.0;
    double reading = -1.0;
    double saving = -1.0;
    double total = -1.0;
};

// Each stage is measured from launch: setup ends at the "Start dump" log line, reading at the
// final full progress step, and saving at the result. Every time stays -1 unless its signal
// arrives.
WorkerTimes dump_through_worker(OperationThread &thread, const DumpRequest &request) {
    WorkerTimes times;
    const Clock::time_point start = Clock::now();
    auto since_start = [start] {
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    int result = -1;
    QObject receiver;
    QObject::connect(
        &thread, &OperationThread::log, &receiver,
        [&](const QString &line) {
            if (line.startsWith(QStringLiteral("Start dump")))
                times.setup = since_start();
        },
        Qt::DirectConnection);
    QObject::connect(
        &thread, &OperationThread::set_progress, &receiver,
        [&](int ile, int max) {
            // Only the closing progress step of a full-size read counts, such as
            // set_progress(4194304, 4194304).
            if (ile == max && max == rom_size)
                times.reading = since_start() - times.setup;
        },
        Qt::DirectConnection);
    QObject::connect(
        &thread, &OperationThread::error, &receiver,
        [&](int err) {
            result = err;
            times.saving = since_start() - times.setup - times.reading;
        },
        Qt::DirectConnection);
    // When launch fails there is nothing to wait for. result stays -1, so total comes back as -1.
    if (thread.launch(std::make_unique<DumpOperation>(request)))
        thread.wait();
    times.total = since_start();
    if (result != 1)
        times.total = -1.0;
    return times;
}

double read_raw(const std::string &path, int chunk, uint8_t *buffer) {
    const Clock::time_point start = Clock::now();
    // O_DIRECT bypasses the page cache, so every round reads through the mounted simulator again
    // rather than from memory.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (fd < 0)
        return -1.0;
    bool ok = true;
    // main checks that chunk divides rom_size, so the last pread ends exactly at the buffer's end.
    // A short or failed read stops the loop and yields -1.
    for (int done = 0; ok && done < rom_size; done += chunk)
        ok = pread(fd, buffer + done, static_cast<size_t>(chunk), done) == chunk;
    close(fd);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return ok ? seconds : -1.0;
}

// The same reads into memory fresh from the system, as a program that dumps once has it.
double read_raw_fresh(const std::string &path, int chunk) {
    const Clock::time_point start = Clock::now();
    // A new anonymous mapping is made for each call. Its pages are first touched by the reads, so
    // the timing includes page faults, and also the mmap and munmap calls themselves.
    void *memory =
        mmap(nullptr, rom_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return -1.0;
    const double reading = read_raw(path, chunk, static_cast<uint8_t *>(memory));
    munmap(memory, rom_size);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return reading < 0 ? reading : seconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // Takes its values by copy and returns the upper middle element. For 15 rounds that is index
    // 7, the eighth smallest.
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    std::string why;
    // The simulator is exposed as a FUSE mount, so without FUSE there is nothing to dump from.
    if (!sim::SimulatorMount::fuse_available(&why)) {
        std::fprintf(stderr, "dump_bench: FUSE is not available: %s\n", why.c_str());
        return 1;
    }

    const QString script = QStringLiteral(MAPPER_SOURCE_DIR "/normal.nut");
    const int chunk = script_chunk_size(script);
    // A chunk that does not divide rom_size would make read_raw's last read run past the buffer.
    if (chunk <= 0 || rom_size % chunk != 0) {
        std::fprintf(stderr, "dump_bench: no usable CHUNK in %s\n", qPrintable(script));
        return 1;
    }

    sim::DemoCartOptions options;
    options.size = rom_size;
    sim::ModelConfig config;
    config.rom = sim::make_demo_cart(options);
    sim::SimulatorMount dumper(config);
    // The scans see this simulator only, not one that someone else has mounted on this machine.
    const std::string mount_point = dumper.mount_point();
    restrict_drive_table([&mount_point](const MountEntry &mount) {
        // Only the root filesystem and this simulator's mount point pass the filter.
        return mount.mount_point == "/" || mount.mount_point == mount_point;
    });

    // The output file goes to memory when it can, so that the disk's speed does not weigh in.
    QTemporaryDir folder(QFile::exists("/dev/shm") ? QStringLiteral("/dev/shm/dump_bench-XXXXXX")
                                                   : QString());
    OperationThread thread;
    DumpRequest request;
    request.scriptPath = script;
    request.targetPath = folder.filePath(QStringLiteral("bench.md"));
    request.operation = op_read_rom;
    request.romSize = rom_size;

    std::unique_ptr<uint8_t[], AlignedDelete> raw_buffer(
        static_cast<uint8_t *>(::operator new[](rom_size, alignment)));
    const std::string dump_path = dumper.file_path(sim::kDumpFileName);

    std::vector<double> full, setup, reading, saving, raw, fresh;
    for (int round = 0; round < rounds; ++round) {
        const WorkerTimes times = dump_through_worker(thread, request);
        full.push_back(times.total);
        setup.push_back(times.setup);
        reading.push_back(times.reading);
        saving.push_back(times.saving);
        raw.push_back(read_raw(dump_path, chunk, raw_buffer.get()));
        fresh.push_back(read_raw_fresh(dump_path, chunk));
        // Any failed measurement ends the run with status 1 before any table is printed.
        if (full.back() < 0 || raw.back() < 0 || fresh.back() < 0) {
            std::fprintf(stderr, "dump_bench: round %d failed\n", round);
            return 1;
        }
    }

    const double full_median = median(full);
    const double raw_median = median(raw);
    const double fresh_median = median(fresh);
    std::printf("dump of %d bytes in chunks of %d, median of %d rounds\n", rom_size, chunk, rounds);
    std::printf("  full path (worker, script, natives, device link, file): %8.2f ms\n",
                full_median * 1e3);
    std::printf("    before the first read (device, bus, buffer, script):  %8.2f ms\n",
                median(setup) * 1e3);
    std::printf("    the script's reads:                                   %8.2f ms\n",
                median(reading) * 1e3);
    std::printf("    writing the file:                                     %8.2f ms\n",
                median(saving) * 1e3);
    std::printf("  plain O_DIRECT reads of DUMP.ROM, warm buffer:           %8.2f ms\n",
                raw_median * 1e3);
    std::printf("  plain O_DIRECT reads of DUMP.ROM, fresh buffer:          %8.2f ms\n",
                fresh_median * 1e3);
    // Uses the medians, so a single slow round does not move the ratio.
    std::printf("  ratio full / raw (warm):   %.3f (target 1.15 at most)\n",
                full_median / raw_median);
    std::printf("  ratio full / raw (fresh):  %.3f\n", full_median / fresh_median);
    std::printf("  ratio reads / raw (warm):  %.3f\n", median(reading) / raw_median);
    return 0;
}
