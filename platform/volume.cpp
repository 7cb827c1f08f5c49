/*
 * Resolves "X:" drive letters against the drive table and answers the volume calls from it. Each
 * call fetches the table anew through drive_table, so a drive that appears or vanishes shows at
 * once; only read_volume_label asks for labels, which costs a block device probe.
 */
#include "volume.h"

#include "drive_table.h"

#include <cctype>
#include <cstring>

namespace {

// The drive letter that a text starting with "X:" names, upper case.
std::optional<char> drive_letter(const char *text) {
    // text[1] is read only after text[0] proved to be a letter, so a one-character text stops at
    // its terminator.
    if (!text || !std::isalpha(static_cast<unsigned char>(text[0])) || text[1] != ':')
        return std::nullopt;
    return static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
}

std::optional<Drive> find_drive(const char *root, bool with_label = false) {
    const std::optional<char> letter = drive_letter(root);
    if (!letter)
        return std::nullopt;
    for (const Drive &drive : drive_table(with_label))
        if (drive.letter == *letter)
            return drive;
    return std::nullopt;
}

} // namespace

std::optional<Drive> drive_of_path(const char *path) {
    return find_drive(path);
}

uint32_t present_drive_mask() {
    uint32_t mask = 0;
    for (const Drive &drive : drive_table())
        if (drive.letter >= 'A' && drive.letter <= 'Z')
            mask |= 1u << (drive.letter - 'A');
    return mask;
}

bool is_removable_drive(const char *root) {
    const std::optional<Drive> drive = find_drive(root);
    return drive && drive->removable;
}

bool read_volume_label(const char *root, char *out, size_t size) {
    if (!out || size == 0)
        return false;
    out[0] = 0;
    const std::optional<Drive> drive = find_drive(root, true);
    if (!drive)
        return false;
    // A label longer than the buffer is cut: "DUMPER" into size 4 gives "DUM" and a terminator.
    const size_t kept = std::min(drive->label.size(), size - 1);
    std::memcpy(out, drive->label.data(), kept);
    out[kept] = 0;
    return true;
}

std::string native_path(const char *path) {
    if (!path)
        return {};
    if (!drive_letter(path))
        return path;
    const std::optional<Drive> drive = find_drive(path);
    if (!drive)
        return {};
    // Skips "X:". With E: mounted at "/media/x", "E:\ROM\a.bin" becomes "/media/x/ROM/a.bin";
    // leading separators are dropped so the join adds exactly one slash, and "E:" alone gives the
    // mount point itself.
    std::string rest = path + 2;
    for (char &c : rest)
        if (c == '\\')
            c = '/';
    while (!rest.empty() && rest.front() == '/')
        rest.erase(rest.begin());
    std::string native = drive->mount_point;
    if (!rest.empty()) {
        if (native.empty() || native.back() != '/')
            native += '/';
        native += rest;
    }
    return native;
}
