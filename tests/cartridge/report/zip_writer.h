// Zip archives made in a test with libarchive's writer: entries of any path, links, and the
// sizes a hostile archive declares.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <string>
#include <vector>

namespace reporttest {

struct ZipEntry {
    enum class Kind { file, directory, symlink };
    std::string path;
    std::string data; // a symlink's target
    Kind kind = Kind::file;
};

inline la_ssize_t append_to(archive *, void *out, const void *buffer, size_t length) {
    static_cast<std::string *>(out)->append(static_cast<const char *>(buffer), length);
    return la_ssize_t(length);
}

inline std::string make_zip(const std::vector<ZipEntry> &entries) {
    std::string out;
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_set_bytes_per_block(a, 0); // no padding after the archive
    archive_write_open(a, &out, nullptr, append_to, nullptr);
    for (const ZipEntry &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        switch (e.kind) {
        case ZipEntry::Kind::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, la_int64_t(e.data.size()));
            break;
        case ZipEntry::Kind::directory:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case ZipEntry::Kind::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, e.data.c_str());
            break;
        }
        archive_write_header(a, entry);
        if (e.kind == ZipEntry::Kind::file)
            archive_write_data(a, e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// Rewrites the uncompressed size that every local and central header of the archive declares,
// as a zip bomb does to pass a check of declared sizes.
inline void declare_size(std::string &zip, uint32_t size) {
    const auto put = [&](std::size_t at) {
        for (int i = 0; i < 4; ++i)
            zip[at + std::size_t(i)] = char(size >> (8 * i));
    };
    for (std::size_t at = 0; at + 46 <= zip.size(); ++at) {
        if (zip.compare(at, 4, "PK\x03\x04") == 0)
            put(at + 22);
        else if (zip.compare(at, 4, "PK\x01\x02") == 0)
            put(at + 24);
    }
}

} // namespace reporttest
