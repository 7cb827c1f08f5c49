#include "save_file.h"

#include "descriptor_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int most_links = 40;
constexpr unsigned most_attempts = 100;
const char partial_marker[] = ".partial-";

struct PathParts {
    std::string folder;
    std::string name;
};

PathParts split(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The file that writing to `path` reaches: symbolic links followed, also to a target that does
// not exist yet. Empty when the links never end.
std::optional<std::string> follow_links(std::string path) {
    for (int hop = 0; hop < most_links; ++hop) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<size_t>(length) >= target.size())
            return path; // changed under us; writing will say what it finds
        const std::string text(target.data(), static_cast<size_t>(length));
        path = text.front() == '/' ? text : split(path).folder + "/" + text;
    }
    return std::nullopt;
}

// Makes the rename itself durable. Filesystems that cannot sync a folder say so with EINVAL;
// their renames are as durable as they get.
bool sync_folder(const std::string &folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    close(fd);
    return synced;
}

// A temporary file is left over when the process named in it has ended and nobody holds its
// lock; a live writer holds the lock for as long as it writes.
void remove_left_overs(const PathParts &target) {
    std::unique_ptr<DIR, void (*)(DIR *)> folder(opendir(target.folder.c_str()),
                                                 [](DIR *open) { closedir(open); });
    if (!folder)
        return;
    const std::string prefix = "." + target.name + partial_marker;
    while (const dirent *entry = readdir(folder.get())) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        char *end = nullptr;
        const long owner = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (owner <= 0 || *end != '-' || kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH)
            continue;
        const std::string path = target.folder + "/" + name;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlink(path.c_str());
        close(fd);
    }
}

} // namespace

std::string temporary_name(const std::string &name, long owner, unsigned attempt) {
    return "." + name + partial_marker + std::to_string(owner) + "-" + std::to_string(attempt);
}

SaveCheck check_save_target(const std::string &path, uint64_t size) {
    SaveCheck check;
    const std::optional<std::string> target = follow_links(path);
    if (!target) {
        check.problem = SaveProblem::link_loop;
        return check;
    }
    check.folder = split(*target).folder;
    struct stat info {};
    if (stat(target->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        check.problem = SaveProblem::is_a_folder;
        return check;
    }
    if (stat(check.folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        check.problem = SaveProblem::no_folder;
        return check;
    }
    if (access(check.folder.c_str(), W_OK | X_OK) != 0) {
        check.problem = SaveProblem::folder_not_writable;
        return check;
    }
    struct statvfs space {};
    if (statvfs(check.folder.c_str(), &space) == 0) {
        check.free_bytes = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
        // The old file's blocks come free only once the new file has taken its name.
        if (check.free_bytes < size)
            check.problem = SaveProblem::no_space;
    }
    return check;
}

bool replace_file_durably(const std::string &path, const uint8_t *data, size_t size) {
    if (!data && size != 0)
        return false;
    const std::optional<std::string> target = follow_links(path);
    if (!target)
        return false;
    const PathParts parts = split(*target);
    remove_left_overs(parts);

    std::string temporary;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < most_attempts; ++attempt) {
        temporary = parts.folder + "/" + temporary_name(parts.name, getpid(), attempt);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    flock(fd, LOCK_EX | LOCK_NB);

    bool ok = true;
    struct stat old {};
    if (stat(target->c_str(), &old) == 0) {
        // Giving the file away may fail for a user who does not own the old one; the mode is
        // set after it, since a change of owner clears the set-id bits.
        [[maybe_unused]] const int given = fchown(fd, old.st_uid, old.st_gid);
        ok = fchmod(fd, old.st_mode & 07777) == 0;
    }
    ok = ok && write_all(fd, data, size) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), target->c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
        return false;
    }
    return sync_folder(parts.folder);
}
