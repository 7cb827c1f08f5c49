/*
 * Reads this process's mount table and turns each well-formed mountinfo line into a MountEntry.
 * parse_line takes the six fixed fields, skips the variable run of optional fields up to the "-"
 * separator, then takes the filesystem type and source. A line whose device number or mount id
 * does not parse in full is dropped. Root, mount point and source have their octal escapes undone;
 * the filesystem type is kept as written.
 */
#include "mount_table.h"

#include <fstream>
#include <sstream>

namespace {

// mountinfo writes space, tab, newline and backslash in names as \ooo.
std::string undo_octal_escapes(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Three digits must follow the backslash; the first is capped at 3 so the value fits a
        // byte (377 gives 255). "a\040b" becomes "a b", while a lone or short "\" is copied as it
        // is.
        if (text[i] == '\\' && i + 3 < text.size()) {
            const char a = text[i + 1], b = text[i + 2], c = text[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool parse_device_number(const std::string &field, unsigned &major, unsigned &minor) {
    const size_t colon = field.find(':');
    // Rejects a missing colon and an empty side, as in "", ":5" and "8:".
    if (colon == std::string::npos || colon == 0 || colon + 1 >= field.size())
        return false;
    try {
        size_t used = 0;
        major = static_cast<unsigned>(std::stoul(field.substr(0, colon), &used));
        // The digits must use up each side exactly: "8x:1" stops after "8" and fails.
        if (used != colon)
            return false;
        minor = static_cast<unsigned>(std::stoul(field.substr(colon + 1), &used));
        return used == field.size() - colon - 1;
    } catch (const std::exception &) {
        return false;
    }
}

bool parse_line(const std::string &line, MountEntry &entry) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mount_point, options;
    if (!(fields >> id >> parent >> device >> root >> mount_point >> options))
        return false;
    std::string field;
    bool separator = false;
    // The optional fields vary in number, so the separator is searched for rather than counted.
    while (fields >> field) {
        if (field == "-") {
            separator = true;
            break;
        }
    }
    std::string fs_type, source;
    if (!separator || !(fields >> fs_type >> source))
        return false;
    if (!parse_device_number(device, entry.major, entry.minor))
        return false;
    try {
        size_t used = 0;
        // A mount id with trailing characters drops the whole line.
        entry.mount_id = std::stoull(id, &used);
        if (used != id.size())
            return false;
    } catch (const std::exception &) {
        return false;
    }
    entry.root = undo_octal_escapes(root);
    entry.mount_point = undo_octal_escapes(mount_point);
    entry.fs_type = fs_type;
    entry.source = undo_octal_escapes(source);
    return true;
}

} // namespace

std::vector<MountEntry> parse_mountinfo(const std::string &text) {
    std::vector<MountEntry> mounts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        MountEntry entry;
        if (parse_line(line, entry))
            mounts.push_back(entry);
    }
    return mounts;
}

std::vector<MountEntry> read_machine_mounts() {
    std::ifstream file("/proc/self/mountinfo");
    if (!file)
        return {};
    std::ostringstream text;
    text << file.rdbuf();
    return parse_mountinfo(text.str());
}
