// The report after a 4 MiB dump (hashes, header checks) against reading the same bytes back from
// the saved file, and loading a DAT of 5,000 entries against only walking its XML tokens. Prints
// the medians and their ratios.
#include "crc32.h"
#include "dat_file.h"
#include "dat_library.h"
#include "dump_hashes.h"
#include "dump_report.h"

#include "sim/demo/demo_cart.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// 4 << 20 is 4,194,304 bytes, the size of the demo cart and of every read and hash below.
constexpr int rom_size = 4 << 20;
constexpr int dat_entries = 5000;
// An odd count, so after sorting, index 7 of 15 is the true median.
constexpr int rounds = 15;

// Milliseconds of CPU used by the calling thread only: 2 s and 500,000 ns give 2000.5.
double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Median milliseconds of `rounds` runs: wall clock, and the CPU time of this thread, which other
// work on a shared machine disturbs less.
struct Times {
    double wall;
    double cpu;
};

// Taken by value, so sorting leaves the caller's samples alone.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the work `rounds` times, timing each round on both clocks; whatever the work computes is
// dropped.
Times time_ms(const std::function<void()> &work) {
    std::vector<double> wall, cpu;
    for (int round = 0; round < rounds; ++round) {
        const Clock::time_point start = Clock::now();
        const double cpu_start = thread_cpu_ms();
        work();
        cpu.push_back(thread_cpu_ms() - cpu_start);
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return {median(wall), median(cpu)};
}

// Ratios compare CPU medians only; passing the baseline object itself prints no ratio, which marks
// the first line of each table.
void print(const char *what, const Times &times, const Times &baseline, const char *base) {
    std::printf("  %-44s %8.2f ms wall %8.2f ms CPU", what, times.wall, times.cpu);
    if (&times != &baseline)
        std::printf("  (%.1f x %s, CPU)", times.cpu / baseline.cpu, base);
    std::printf("\n");
}

// A DAT in the form the groups publish, with made-up games.
QByteArray make_dat(int entries) {
    QByteArray text = "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM "
                      "Management Datafile//EN\" \"http://www.logiqx.com/Dats/datafile.dtd\">\n"
                      "<datafile>\n\t<header>\n\t\t<name>Bench Group - Mega Drive</name>\n"
                      "\t\t<version>20240101</version>\n\t</header>\n";
    for (int n = 0; n < entries; ++n) {
        const QByteArray name = "Game " + QByteArray::number(n) + " (World) (Rev 1)";
        // Made-up values, zero-padded to a fixed 8 and 16 hex digits.
        const QByteArray crc = QByteArray::number(uint(n) * 2654435761u, 16).rightJustified(8, '0');
        const QByteArray hash =
            QByteArray::number(qulonglong(n) * 0x9E3779B97F4A7C15ull, 16).rightJustified(16, '0');
        // md5 doubles the 16-digit value to 32 digits and sha1 takes it twice plus eight for 40;
        // sizes cycle from 131,072 bytes at n = 0 to 4,194,304 at n = 31.
        text += "\t<game name=\"" + name + "\">\n\t\t<description>" + name +
                "</description>\n\t\t<rom name=\"" + name + ".md\" size=\"" +
                QByteArray::number((n % 32 + 1) << 17) + "\" crc=\"" + crc + "\" md5=\"" + hash +
                hash + "\" sha1=\"" + hash + hash + hash.left(8) + "\"/>\n\t</game>\n";
    }
    return text + "</datafile>\n";
}

} // namespace

int main() {
    sim::DemoCartOptions options;
    options.size = rom_size;
    const std::vector<uint8_t> rom = sim::make_demo_cart(options);
    // Destination for both the memcpy and the file read, sized like the ROM.
    std::vector<uint8_t> copy(rom.size());

    QTemporaryDir folder;
    const QString dump_path = folder.filePath(QStringLiteral("bench.md"));
    QFile dump_file(dump_path);
    // A short write counts as failure, since the read timing expects all 4 MiB back.
    if (!dump_file.open(QIODevice::WriteOnly) ||
        dump_file.write(reinterpret_cast<const char *>(rom.data()), rom_size) != rom_size) {
        std::fprintf(stderr, "report_bench: cannot write the dump\n");
        return 1;
    }
    dump_file.close();

    // Baseline for the dump table: the least work that touches every byte once.
    const Times copying = time_ms([&] { std::memcpy(copy.data(), rom.data(), rom.size()); });
    // The file was just written, so its bytes come from the page cache.
    const Times reading = time_ms([&] {
        QFile file(dump_path);
        if (file.open(QIODevice::ReadOnly))
            file.read(reinterpret_cast<char *>(copy.data()), rom_size);
    });
    const Times crc = time_ms([&] { crc32_sliced(rom.data(), rom.size()); });
    const Times crc_bytewise = time_ms([&] { buffer_crc32(rom.data(), rom_size); });
    const Times hashing = time_ms([&] { hash_dump(rom.data(), rom_size); });
    // No DAT folders: the baseline for the report with a DAT further down.
    const Times report = time_ms([&] { DumpReport::rom(rom.data(), rom_size, {}); });

    std::printf("report on a dump of %d bytes, median of %d rounds\n", rom_size, rounds);
    print("copying the bytes once (memcpy):", copying, copying, "");
    print("reading the saved dump back (page cache):", reading, copying, "memcpy");
    print("CRC-32 eight bytes a step:", crc, reading, "read");
    print("CRC-32 a byte at a time (the catalogue's):", crc_bytewise, reading, "read");
    print("CRC-32, MD5 and SHA-1:", hashing, reading, "read");
    print("whole report, no DAT files:", report, reading, "read");

    const QByteArray dat = make_dat(dat_entries);
    QFile file(folder.filePath(QStringLiteral("bench.dat")));
    if (!file.open(QIODevice::WriteOnly) || file.write(dat) != dat.size()) {
        std::fprintf(stderr, "report_bench: cannot write the DAT\n");
        return 1;
    }
    file.close();

    // Parses tokens and keeps nothing, the floor for any reader of this XML.
    const Times walking = time_ms([&] {
        QXmlStreamReader xml(dat);
        while (!xml.atEnd())
            xml.readNext();
    });
    // Sums what each round's library loaded; the check below wants the total to equal the round
    // count.
    std::size_t loaded = 0;
    const Times loading = time_ms([&] {
        DatLibrary library;
        library.load({folder.path()});
        loaded += std::size_t(library.database_count());
    });
    // A direct parse confirms all 5,000 roms came through, so the timings measured a DAT that
    // reads correctly.
    const DatReadResult check = DatReader::read(dat, QStringLiteral("bench"));
    if (!check.ok || check.file.roms.size() != std::size_t(dat_entries) ||
        loaded != std::size_t(rounds)) {
        std::fprintf(stderr, "report_bench: the DAT did not load\n");
        return 1;
    }
    // The folder now holds bench.dat, so this report runs against it and is compared with the
    // report without.
    const Times report_with_dat =
        time_ms([&] { DumpReport::rom(rom.data(), rom_size, {folder.path()}); });

    std::printf("DAT of %d entries (%d bytes), median of %d rounds\n", dat_entries, int(dat.size()),
                rounds);
    print("walking its XML tokens only:", walking, walking, "");
    print("loading and indexing it from its folder:", loading, walking, "walk");
    print("whole report with it:", report_with_dat, report, "report without");
    return 0;
}
