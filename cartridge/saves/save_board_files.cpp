/*
 * Builds the save-boards table. A user file, read with POSIX calls and capped at 1 MiB, is parsed
 * first. The built-in rows, parsed once from the embedded text, are appended after its rows.
 * Problems with the user file are recorded in the table instead of stopping the load.
 */
#include "save_board_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace saves {
namespace {

#include "save_boards_text.inc"

// A user's table is a few hundred rows at most; a larger file is a mistake, not a table.
constexpr std::size_t kLargestUserFile = 1u << 20;

std::string read_all(int fd, std::string &text) {
    // One byte past the limit is asked for, so a file over 1 MiB can be told apart from one of
    // exactly 1 MiB.
    text.resize(kLargestUserFile + 1);
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        // A read interrupted by a signal is retried rather than reported.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::strerror(errno);
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    text.resize(got);
    return got > kLargestUserFile ? "the file is larger than 1 MiB" : "";
}

void read_user_file(const std::string &path, SaveBoardTable &table) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is no problem: the user keeps no rows of their own.
        if (errno != ENOENT)
            table.problems.push_back({path, 0, std::strerror(errno)});
        return;
    }
    struct stat status {};
    std::string text;
    std::string failure;
    // Only a regular file is read, so a folder or a device at the path is reported instead of
    // read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        failure = "not a regular file";
    else
        failure = read_all(fd, text);
    ::close(fd);
    if (!failure.empty())
        table.problems.push_back({path, 0, failure});
    else
        read_save_boards(text, path, table);
}

} // namespace

const SaveBoardTable &built_in_save_boards() {
    static const SaveBoardTable table = [] {
        SaveBoardTable built_in;
        // sizeof counts the array's closing 0, which is not part of the text.
        read_save_boards(std::string_view(kSaveBoardsText, sizeof kSaveBoardsText - 1),
                         "save_boards.tsv (built in)", built_in);
        return built_in;
    }();
    return table;
}

std::string user_save_boards_path() {
    const char *data_home = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (data_home && data_home[0] == '/') {
        base = data_home;
    } else {
        const char *home = std::getenv("HOME");
        if (!home || home[0] != '/')
            return {};
        base = std::string(home) + "/.local/share";
    }
    return base + "/zu-dezedu/save-boards.tsv";
}

SaveBoardTable load_save_boards(const std::string &user_file) {
    SaveBoardTable table;
    if (!user_file.empty())
        read_user_file(user_file, table);
    const SaveBoardTable &built_in = built_in_save_boards();
    table.rows.insert(table.rows.end(), built_in.rows.begin(), built_in.rows.end());
    return table;
}

} // namespace saves
