/*
 * Gathers DAT files from folders into one library and looks dumps up in it. load reads each
 * folder's .dat and .xml files in name order through DatReader and passes each good one to add,
 * which appends the file and files each rom's position under its size and CRC-32. The find
 * overloads turn a dump into that key and walk the matching positions in loading order, taking the
 * first whose hashes agree.
 */
#include "dat_library.h"

#include "crc32.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Where the entry carries an MD5 or a SHA-1, it must be the dump's.
bool hashes_agree(const DatRom &rom, const DumpHashes &hashes) {
    // An empty hash in the entry counts as agreeing; with both empty, size and CRC-32 alone
    // decide.
    return (rom.md5.isEmpty() || rom.md5 == hashes.md5) &&
           (rom.sha1.isEmpty() || rom.sha1 == hashes.sha1);
}

} // namespace

QStringList dat_folders(const QString &program_folder) {
    QStringList folders;
    // Qt's data locations come first, in the order Qt gives them, then the program's own folder.
    for (const QString &data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << data + QStringLiteral("/zu-dezedu/dat");
    if (!program_folder.isEmpty())
        folders << program_folder + QStringLiteral("/dat");
    return folders;
}

QStringList DatLibrary::load(const QStringList &folders) {
    QStringList problems;
    for (const QString &folder : folders) {
        // A missing folder gives an empty list and so adds no problem line.
        const QFileInfoList files =
            QDir(folder).entryInfoList({QStringLiteral("*.dat"), QStringLiteral("*.xml")},
                                       QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo &info : files) {
            const QString path = info.filePath();
            QFile file(path);
            if (file.size() > dat_file_size_limit) {
                problems << tr("DAT file %1: larger than %2 MiB; it is not used.")
                                .arg(path)
                                .arg(dat_file_size_limit >> 20);
                continue;
            }
            if (!file.open(QIODevice::ReadOnly)) {
                problems << tr("DAT file %1: %2; it is not used.").arg(path, file.errorString());
                continue;
            }
            // Read one byte more than allowed, so that a file that grew meanwhile is refused.
            DatReadResult result =
                DatReader::read(file.read(dat_file_size_limit + 1), info.completeBaseName());
            if (!result.ok) {
                QString why = result.error;
                // The full stop is dropped because the line goes on with "; it is not used."
                if (why.endsWith(QLatin1Char('.')))
                    why.chop(1);
                problems << tr("DAT file %1, line %2: %3; it is not used.")
                                .arg(path)
                                .arg(result.line)
                                .arg(why);
                continue;
            }
            add(std::move(result.file));
        }
    }
    return problems;
}

void DatLibrary::add(DatFile file) {
    // The position is taken before push_back, so it is the new file's index; as files are only
    // appended, stored positions stay valid. Equal keys keep every entry, in loading order.
    const std::size_t database = databases.size();
    for (std::size_t rom = 0; rom < file.roms.size(); ++rom)
        index[Key{file.roms[rom].size, file.roms[rom].crc32}].push_back(Entry{database, rom});
    databases.push_back(std::move(file));
}

template <typename Confirm>
std::optional<DatMatch> DatLibrary::find(const Key &key, Confirm confirm) const {
    const auto found = index.find(key);
    if (found == index.end())
        return std::nullopt;
    for (const Entry &entry : found->second) {
        const DatFile &database = databases[entry.database];
        const DatRom &rom = database.roms[entry.rom];
        if (confirm(rom))
            return DatMatch{rom.game, database.name};
    }
    return std::nullopt;
}

std::optional<DatMatch> DatLibrary::find(const DumpHashes &hashes) const {
    return find(Key{uint64_t(hashes.size), hashes.crc32},
                [&hashes](const DatRom &rom) { return hashes_agree(rom, hashes); });
}

std::optional<DatMatch> DatLibrary::find(const uint8_t *data, int32_t size) const {
    if (!data || size < 0)
        return std::nullopt;
    std::optional<DumpHashes> hashes;
    // The CRC-32 covers the whole dump; MD5 and SHA-1 are computed at most once, and only when an
    // entry with the same key carries one of them.
    return find(Key{uint64_t(size), crc32_sliced(data, std::size_t(size))}, [&](const DatRom &rom) {
        if (rom.md5.isEmpty() && rom.sha1.isEmpty())
            return true;
        if (!hashes)
            hashes = hash_dump(data, size);
        return hashes_agree(rom, *hashes);
    });
}
