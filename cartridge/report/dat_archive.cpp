/*
 * Turns a DAT file as given, from disk or from memory, into the DAT's bytes and name, or a
 * refusal. Input whose bytes start with a zip signature, or whose name ends in .zip, goes to
 * read_zip, which walks every entry header and refuses the whole archive at the first bad entry;
 * any other input is returned as it is. The size limit is checked on the input, on the sum of the
 * entries' declared sizes and on the bytes actually unpacked.
 */
#include "cartridge/report/dat_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <utility>

#include <sys/stat.h>

namespace proof {
namespace {

// Lets the unique_ptr in read_zip free the archive on every return path.
struct ArchiveFree {
    void operator()(archive *a) const { archive_read_free(a); }
};

DatArchiveResult refused(DatArchiveRefusal refusal, std::string detail = {}) {
    DatArchiveResult result;
    result.refusal = refusal;
    result.detail = std::move(detail);
    return result;
}

DatArchiveResult damaged(archive *a) {
    // libarchive may have no message; the detail is then empty.
    const char *message = archive_error_string(a);
    return refused(DatArchiveRefusal::damaged, message ? message : "");
}

// A local file header, or the end record of an empty archive.
bool is_zip(const uint8_t *data, std::size_t size) {
    return size >= 4 && data[0] == 'P' && data[1] == 'K' &&
           ((data[2] == 3 && data[3] == 4) || (data[2] == 5 && data[3] == 6));
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

std::string base_name(const std::string &path) {
    // Searching from the end finds the last separator; with none, base() is the string's start and
    // the whole path is returned.
    const auto last = std::find_if(path.rbegin(), path.rend(), is_separator);
    return std::string(last.base(), path.end());
}

// Zips are made on systems whose paths take backslashes and drive letters too.
bool leaves_archive(const std::string &path) {
    // An empty path, a leading separator or a drive letter counts as leaving. The loop then splits
    // at each separator and refuses a part that is exactly "..": a/../b refuses at its second
    // part, a/..b passes. A trailing separator gives an empty last part, after which begin passes
    // the size and the loop ends.
    if (path.empty() || is_separator(path[0]) || (path.size() >= 2 && path[1] == ':'))
        return true;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        const auto end = std::find_if(path.begin() + long(begin), path.end(), is_separator);
        const std::size_t stop = std::size_t(end - path.begin());
        if (path.compare(begin, stop - begin, "..") == 0)
            return true;
        begin = stop + 1;
    }
    return false;
}

// The name's last four characters in lower case, e.g. ".dat".
std::string suffix(const std::string &name) {
    // Names shorter than four characters give an empty suffix, which matches nothing.
    std::string last = name.size() < 4 ? std::string() : name.substr(name.size() - 4);
    std::transform(last.begin(), last.end(), last.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return last;
}

bool is_dat_name(const std::string &path) {
    return suffix(path) == ".dat" || suffix(path) == ".xml";
}

std::string entry_path(archive_entry *entry) {
    if (const char *utf8 = archive_entry_pathname_utf8(entry))
        return utf8;
    const char *raw = archive_entry_pathname(entry);
    return raw ? raw : "";
}

bool is_link(archive_entry *entry) {
    return archive_entry_hardlink(entry) || archive_entry_symlink(entry) ||
           archive_entry_filetype(entry) == AE_IFLNK;
}

// Reads the entry's data to `bytes`; a refusal when it cannot or once it passes the limit.
std::optional<DatArchiveResult> read_entry(archive *a, const std::string &path, uint64_t limit,
                                           std::string &bytes) {
    char buffer[64 * 1024];
    for (;;) {
        const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
        if (n == 0)
            return std::nullopt;
        if (n < 0)
            return damaged(a);
        // The limit is checked before each append, so `bytes` never grows past it.
        if (bytes.size() + std::size_t(n) > limit)
            return refused(DatArchiveRefusal::too_large, path);
        bytes.append(buffer, std::size_t(n));
    }
}

DatArchiveResult read_zip(const uint8_t *data, std::size_t size, uint64_t limit) {
    const std::unique_ptr<archive, ArchiveFree> owner(archive_read_new());
    archive *a = owner.get();
    if (!a)
        return refused(DatArchiveRefusal::damaged);
    if (archive_read_support_format_zip(a) != ARCHIVE_OK ||
        archive_read_open_memory(a, data, size) != ARCHIVE_OK)
        return damaged(a);

    DatArchiveResult result;
    bool found = false;
    // Declared sizes of every regular file are summed, DAT or not; an entry whose size is unset
    // adds nothing here, and only the DAT's own bytes are capped later by read_entry.
    uint64_t declared = 0;
    archive_entry *entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(a, &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return damaged(a);
        const std::string path = entry_path(entry);
        // Path and link checks come before the directory skip, so a directory with a bad path
        // refuses too.
        if (leaves_archive(path))
            return refused(DatArchiveRefusal::unsafe_path, path);
        if (is_link(entry))
            return refused(DatArchiveRefusal::link, path);
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFDIR)
            continue;
        if (type != AE_IFREG)
            return refused(DatArchiveRefusal::link, path);
        if (archive_entry_size_is_set(entry)) {
            declared += uint64_t(std::max<la_int64_t>(archive_entry_size(entry), 0));
            if (declared > limit)
                return refused(DatArchiveRefusal::too_large, path);
        }
        if (!is_dat_name(path))
            continue;
        // The first DAT's bytes are already read; a second DAT discards them and refuses with its
        // own path.
        if (found)
            return refused(DatArchiveRefusal::several_dats, path);
        found = true;
        result.name = base_name(path);
        if (auto refusal = read_entry(a, path, limit, result.bytes))
            return *refusal;
    }
    if (!found)
        return refused(DatArchiveRefusal::no_dat);
    return result;
}

} // namespace

DatArchiveResult read_dat_archive(const uint8_t *data, std::size_t size, const std::string &name,
                                  uint64_t limit) {
    // With the default limit of 64 MiB, a 70 MiB input is refused before any zip parsing.
    if (size > limit)
        return refused(DatArchiveRefusal::too_large, name);
    // A file named .zip that is none gets libarchive's word for it.
    if (is_zip(data, size) || suffix(name) == ".zip")
        return read_zip(data, size, limit);
    DatArchiveResult result;
    // Not a zip: the bytes are the DAT, named by the last part of `name`.
    result.name = base_name(name);
    result.bytes.assign(reinterpret_cast<const char *>(data), size);
    return result;
}

DatArchiveResult read_dat_archive(const std::string &path) {
    // Not a pipe or a device: they may never end.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return refused(DatArchiveRefusal::unreadable, path);
    if (uint64_t(info.st_size) > kDatSizeLimit)
        return refused(DatArchiveRefusal::too_large, path);
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return refused(DatArchiveRefusal::unreadable, path);
    std::string bytes;
    char buffer[64 * 1024];
    // The file may have grown since.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        // The read keeps its own cap since st_size was only a snapshot; a last partial chunk
        // leaves read() false but gcount() above zero, which the loop still takes.
        if (bytes.size() + std::size_t(file.gcount()) > kDatSizeLimit)
            return refused(DatArchiveRefusal::too_large, path);
        bytes.append(buffer, std::size_t(file.gcount()));
    }
    if (file.bad())
        return refused(DatArchiveRefusal::unreadable, path);
    // The path serves as the name, so its suffix can still send the bytes to read_zip.
    return read_dat_archive(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), path);
}

} // namespace proof
