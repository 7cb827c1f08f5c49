// What a finished dump tells about itself before its result line: its hashes, whether it agrees
// with the cartridge header, and whether a preservation group's database knows it. The report
// only reads the dump; it never changes the result of the dump or the file.
#pragma once

#include "cartridge_header.h"
#include "dat_library.h"
#include "dump_hashes.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdint>
#include <optional>

struct RomReport {
    DumpHashes hashes;
    CartridgeHeader header;
    // The header checksum agrees with the dump; nothing when there is no valid header.
    std::optional<bool> checksum_ok;
    std::optional<DatMatch> match;
    QStringList lines;
};

struct SaveReport {
    int32_t size = 0;
    uint32_t crc32 = 0;
    QStringList lines;
};

class DumpReport {
    Q_DECLARE_TR_FUNCTIONS(DumpReport)

  public:
    // The report on a ROM dump, with the DAT files of `dat_folders` (see dat_folders()).
    static RomReport rom(const uint8_t *data, int32_t size, const QStringList &dat_folders);
    // The report on a save dump: size, CRC-32, and a warning when every byte is the same.
    static SaveReport save(const uint8_t *data, int32_t size);

  private:
    static void check_against_header(RomReport &report, const uint8_t *data, int32_t size);
    static QString size_sense(const CartridgeHeader &header, const uint8_t *data, int32_t size);
    static void look_up(RomReport &report, const uint8_t *data, int32_t size,
                        const QStringList &dat_folders);
};
