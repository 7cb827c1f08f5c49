// A DAT file: the Logiqx XML "datafile" in which preservation groups publish the sizes and hashes
// of good dumps. DAT files come from outside, so the reader takes no entity declarations and
// refuses files and fields beyond fixed sizes.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <vector>

// One ROM of a game, as the DAT lists it. Entries without a CRC-32 (dumps that are known to be
// missing) are not kept.
struct DatRom {
    QString game;
    uint64_t size = 0;
    uint32_t crc32 = 0;
    QByteArray md5;  // 16 raw bytes, or empty when the entry has none
    QByteArray sha1; // 20 raw bytes, or empty when the entry has none
};

struct DatFile {
    QString name; // the header's name, or the name the caller gave when there is none
    std::vector<DatRom> roms;
};

struct DatReadResult {
    bool ok = false;
    DatFile file;
    // When not ok: where reading stopped, and why.
    int64_t line = 0;
    QString error;
};

// The largest DAT file read; the biggest published ones are a few megabytes.
constexpr int64_t dat_file_size_limit = 64 << 20;

class DatReader {
    Q_DECLARE_TR_FUNCTIONS(DatReader)

  public:
    // Reads a DAT from its bytes; `fallback_name` names it when its header does not.
    static DatReadResult read(const QByteArray &bytes, const QString &fallback_name);
};
