// A ROM dump read twice and compared, against the simulator with bytes that read differently
// from read to read, as through worn contacts.
#include "dump_fixture.h"
#include "dump_operation.h"

#include "device_claim.h"

#include "sim/demo/demo_cart.h"
#include "tests/support/recording_reporter.h"

#include <QFile>

#include <functional>
#include <optional>
#include <ostream>

namespace {

// A demo cartridge whose bytes `unstable` read differently each time, on every read or on the
// first `unstable_reads`.
sim::ModelConfig worn_cartridge(int size, std::optional<sim::Faults::ByteSpan> unstable,
                                std::optional<uint64_t> unstable_reads = {}) {
    sim::ModelConfig config = demo_cartridge(size);
    config.faults.unstable_rom = unstable;
    config.faults.unstable_reads = unstable_reads;
    return config;
}

bool update_could_start() {
    return DeviceClaim(DeviceUser::update).held();
}

// What a dump read twice reported before its report on the saved image.
QStringList lines_of(const QStringList &reports) {
    QStringList lines;
    for (const QString &report : reports) {
        if (report == QLatin1String("--Dump report--"))
            break;
        if (!report.startsWith(QLatin1String("progress ")))
            lines << report;
    }
    return lines;
}

const QStringList two_agreeing_reads = {"Start dump rom...", "Dump rom finish.",
                                        "Reading the ROM a second time to compare.",
                                        "Start dump rom...", "Dump rom finish."};
const QStringList one_more_read = {"Start dump rom...", "Dump rom finish."};

QStringList join(std::initializer_list<QStringList> parts) {
    QStringList all;
    for (const QStringList &part : parts)
        all += part;
    return all;
}

// Keeps every report, and shows each to `watch` as it comes.
class WatchingReporter : public RecordingReporter {
  public:
    void report_line(const QString &text) override {
        RecordingReporter::report_line(text);
        watch(text);
    }
    void report_progress(int ile, int max) override {
        RecordingReporter::report_progress(ile, max);
        watch(reports.back());
    }

    std::function<void(const QString &report)> watch = [](const QString &) {};
};

class ReadTwice : public DumpTest {
  protected:
    DumpRequest request(const QString &scriptPath, int size) const {
        DumpRequest dump{op_read_rom, scriptPath, target(), size, 0};
        dump.readTwice = true;
        return dump;
    }
    // Notes, at every report, whether a firmware update could take the dumper then.
    void watch_the_dumper() {
        out.watch = [this](const QString &report) {
            dumperFree.push_back({report, update_could_start()});
        };
    }
    // The reports of the read stage at which the dumper was free: those before the report on
    // the saved image, or before the closing progress of a failed dump.
    QStringList dumper_free_while_reading() const {
        QStringList free;
        for (size_t i = 0; i + 1 < dumperFree.size(); ++i) {
            if (dumperFree[i].first == QLatin1String("--Dump report--"))
                break;
            if (dumperFree[i].second)
                free << dumperFree[i].first;
        }
        return free;
    }

    WatchingReporter out;
    std::vector<std::pair<QString, bool>> dumperFree;
};

TEST_F(ReadTwice, StableCartridgeGivesTheImageOfASingleRead) {
    constexpr int size = 131072;
    const sim::ModelConfig config = demo_cartridge(size);
    mount(config);
    watch_the_dumper();

    DumpOperation dump(request(mapper_script("normal.nut"), size));
    EXPECT_EQ(dump.run(out), OperationResult::success);

    EXPECT_EQ(lines_of(out.reports), two_agreeing_reads + QStringList{"Both reads agree."});
    // One piece per read: the bar goes halfway, then full.
    QStringList progress = out.reports.filter(QStringLiteral("progress "));
    EXPECT_EQ(progress,
              (QStringList{"progress 131072/262144", "progress 262144/262144", "progress 1/1"}));
    EXPECT_TRUE(read_file(target()) == bytes_of(config.rom));
    EXPECT_EQ(dumper_free_while_reading(), QStringList{});
    ASSERT_FALSE(dumperFree.empty());
    EXPECT_TRUE(dumperFree.back().second);
}

struct FlakyCase {
    const char *name;
    const char *script;
    int size;
    sim::Faults::ByteSpan unstable;
    // How many reads that touch the bytes come back wrong; none: every one.
    std::optional<uint64_t> unstable_reads;
    // What the dump reports after its two whole reads, before its report on the image.
    QStringList lines;
    bool saved;
};

void PrintTo(const FlakyCase &c, std::ostream *out) {
    *out << c.name;
}

class FlakyRange : public ReadTwice, public ::testing::WithParamInterface<FlakyCase> {};

// Bytes that come right after some reads are taken once two reads of them agree; bytes that
// never read the same twice fail the dump, and the file is not written.
TEST_P(FlakyRange, IsReadAgainUntilTwoReadsAgree) {
    const FlakyCase &c = GetParam();
    const sim::ModelConfig config = worn_cartridge(c.size, c.unstable, c.unstable_reads);
    mount(config);
    ASSERT_FALSE(write_text_file(folder, QStringLiteral("out.bin"), "old contents").isEmpty());
    watch_the_dumper();

    DumpOperation dump(request(mapper_script(c.script), c.size));
    EXPECT_EQ(dump.run(out), c.saved ? OperationResult::success : OperationResult::failure);

    EXPECT_EQ(lines_of(out.reports), two_agreeing_reads + c.lines);
    EXPECT_EQ(out.reports.back(), "progress 1/1");
    EXPECT_TRUE(read_file(target()) ==
                (c.saved ? bytes_of(config.rom) : QByteArray("old contents")));
    EXPECT_EQ(dumper_free_while_reading(), QStringList{});
    EXPECT_TRUE(update_could_start());
}

const QString differs_once = "1 range differs, reading it again:";
const QString settled =
    "Every range that differed has read the same twice; the dump keeps those bytes.";

INSTANTIATE_TEST_SUITE_P(
    Cases, FlakyRange,
    ::testing::Values(
        // The first read is wrong, the second right; the third agrees with the second.
        FlakyCase{"settles_at_once",
                  "normal.nut",
                  131072,
                  {0x1100, 0x11FF},
                  1,
                  join({{differs_once, "0x001100-0x0011FF",
                         "Reading the differing ranges again (1 of 3)."},
                        one_more_read,
                        {"0x001100-0x0011FF reads the same twice now.", settled}}),
                  true},
        // Three wrong reads, all different: the fourth and fifth agree at the last chance.
        FlakyCase{"settles_on_the_last_read",
                  "normal.nut",
                  131072,
                  {0x1100, 0x11FF},
                  3,
                  join({{differs_once, "0x001100-0x0011FF",
                         "Reading the differing ranges again (1 of 3)."},
                        one_more_read,
                        {"Reading the differing ranges again (2 of 3)."},
                        one_more_read,
                        {"Reading the differing ranges again (3 of 3)."},
                        one_more_read,
                        {"0x001100-0x0011FF reads the same twice now.", settled}}),
                  true},
        // Four wrong reads: only the fifth is right, and nothing agrees with it.
        FlakyCase{"right_too_late",
                  "normal.nut",
                  131072,
                  {0x1100, 0x11FF},
                  4,
                  join({{differs_once, "0x001100-0x0011FF",
                         "Reading the differing ranges again (1 of 3)."},
                        one_more_read,
                        {"Reading the differing ranges again (2 of 3)."},
                        one_more_read,
                        {"Reading the differing ranges again (3 of 3)."},
                        one_more_read,
                        {"These ranges never read the same twice:", "0x001100-0x0011FF",
                         "The reads of the ROM do not agree; no file was written."}}),
                  false},
        FlakyCase{"never_agrees",
                  "normal.nut",
                  131072,
                  {0x1100, 0x11FF},
                  std::nullopt,
                  join({{differs_once, "0x001100-0x0011FF",
                         "Reading the differing ranges again (1 of 3)."},
                        one_more_read,
                        {"Reading the differing ranges again (2 of 3)."},
                        one_more_read,
                        {"Reading the differing ranges again (3 of 3)."},
                        one_more_read,
                        {"These ranges never read the same twice:", "0x001100-0x0011FF",
                         "The reads of the ROM do not agree; no file was written."}}),
                  false},
        // Bytes of bank 8, which the SSF2 script reads through the last window: read again
        // with the bank switched in as the script switches it.
        FlakyCase{"behind_a_bank_switch",
                  "ssf2.nut",
                  5 << 20,
                  {0x400100, 0x4001FF},
                  1,
                  join({{differs_once, "0x400100-0x4001FF",
                         "Reading the differing ranges again (1 of 3)."},
                        one_more_read,
                        {"0x400100-0x4001FF reads the same twice now.", settled}}),
                  true}),
    [](const ::testing::TestParamInfo<FlakyCase> &info) { return std::string(info.param.name); });

// Reads again only the sectors that hold the differing bytes, each with the bank write that
// the script made before it.
TEST_F(ReadTwice, ReadsAgainOnlyTheSectorsOfTheRange) {
    constexpr int size = 5 << 20;
    const sim::ModelConfig config =
        worn_cartridge(size, sim::Faults::ByteSpan{0x400100, 0x4003FF}, 1);
    mount(config);
    const auto served = [this] {
        return dumper().with_model(
            [](sim::DeviceModel &model) { return model.dump_bytes_served(); });
    };
    uint64_t served_by_whole_reads = 0;
    out.on_progress = [&](int ile, int) {
        if (ile == 2 * size)
            served_by_whole_reads = served();
    };

    DumpOperation dump(request(mapper_script("ssf2.nut"), size));
    EXPECT_EQ(dump.run(out), OperationResult::success);

    EXPECT_EQ(served_by_whole_reads, 2u * size);
    // 0x400000..0x4003FF: two sectors.
    EXPECT_EQ(served() - served_by_whole_reads, 1024u);
    EXPECT_TRUE(read_file(target()) == bytes_of(config.rom));
}

struct CancelCase {
    const char *name;
    // Says, at each line or progress report, whether the user cancels now.
    std::function<bool(const QString &report)> cancels;
};

void PrintTo(const CancelCase &c, std::ostream *out) {
    *out << c.name;
}

class CancelReadTwice : public ReadTwice, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelReadTwice, WritesNoFileAndLetsTheDumperGo) {
    constexpr int size = 131072;
    mount(worn_cartridge(size, sim::Faults::ByteSpan{0x1100, 0x11FF}));
    out.watch = [this](const QString &report) {
        if (GetParam().cancels(report))
            out.cancel = true;
    };

    DumpOperation dump(request(script(plain_reader), size));
    EXPECT_EQ(dump.run(out), OperationResult::failure);

    const QStringList &reports = out.reports;
    ASSERT_TRUE(reports.contains("Dump canceled.")) << reports.join('\n').toStdString();
    // Nothing is read after the cancel, and no verdict follows it.
    EXPECT_EQ(reports.mid(reports.indexOf("Dump canceled.") + 1), QStringList{"progress 1/1"});
    EXPECT_FALSE(QFile::exists(target()));
    EXPECT_TRUE(update_could_start());
}

INSTANTIATE_TEST_SUITE_P(
    Passes, CancelReadTwice,
    ::testing::Values(
        CancelCase{"first_read",
                   [](const QString &report) { return report == "progress 65536/262144"; }},
        CancelCase{"second_read",
                   [](const QString &report) { return report == "progress 196608/262144"; }},
        CancelCase{"reading_the_range_again",
                   [](const QString &report) {
                       return report == "Reading the differing ranges again (2 of 3).";
                   }}),
    [](const ::testing::TestParamInfo<CancelCase> &info) { return std::string(info.param.name); });

} // namespace
