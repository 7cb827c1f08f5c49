// The DAT files the user has put in the data folders, indexed by size and CRC-32 so that a dump
// is looked up at once, however many entries they hold.
#pragma once

#include "dat_file.h"
#include "dump_hashes.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

struct DatMatch {
    QString game;
    QString database;
};

// The folders searched for DAT files, in order: "zu-dezedu/dat" in the XDG data home and in
// the XDG data folders, then "dat" in `program_folder` (none when it is empty).
QStringList dat_folders(const QString &program_folder);

class DatLibrary {
    Q_DECLARE_TR_FUNCTIONS(DatLibrary)

  public:
    // Reads every .dat and .xml file of the folders (missing folders are passed over). Returns
    // one line for each file that could not be used, naming the file and, for a malformed one,
    // the line; the other files are loaded all the same.
    QStringList load(const QStringList &folders);
    void add(DatFile file);

    int database_count() const { return int(databases.size()); }

    // The first entry, in loading order, with the dump's size and CRC-32 whose MD5 and SHA-1,
    // where the entry has them, are the dump's too.
    std::optional<DatMatch> find(const DumpHashes &hashes) const;
    // The same for bytes not hashed yet; MD5 and SHA-1 are computed only when an entry needs
    // them.
    std::optional<DatMatch> find(const uint8_t *data, int32_t size) const;

  private:
    struct Key {
        uint64_t size;
        uint32_t crc32;
        bool operator==(const Key &other) const {
            return size == other.size && crc32 == other.crc32;
        }
    };
    struct KeyHash {
        std::size_t operator()(const Key &key) const {
            return std::hash<uint64_t>()(key.size * 0x9E3779B97F4A7C15ull ^ key.crc32);
        }
    };
    struct Entry {
        std::size_t database;
        std::size_t rom;
    };

    template <typename Confirm> std::optional<DatMatch> find(const Key &key, Confirm confirm) const;

    std::vector<DatFile> databases;
    std::unordered_map<Key, std::vector<Entry>, KeyHash> index;
};
