/*
 * Serves an in-memory flat folder through the FUSE low-level API. Each op_ callback recovers the
 * shared State from the request's user data, takes its mutex, works on the inode-keyed file map
 * and replies exactly once. The constructor stamps the mount time, builds the callback table once
 * per process and hands it, with the State pointer, to FuseMount, whose run dispatches requests
 * until stopped. Creates, writes, renames, unlinks and syncs append to an event log, which files()
 * and events() copy out under the same mutex, so tests on other threads see a consistent snapshot.
 * The root is FUSE_ROOT_ID and has no entry in the map.
 */
#include "sim/fuse/stick_server.h"

#include "sim/fuse/fuse_mount.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

namespace sim {

// Everything the callbacks share; FuseMount holds a raw pointer to it, and since mount is the last
// member it is destroyed first, before the files it serves.
struct StickServer::State {
    // A flat entry: the name is the whole path below the root, and mode keeps permission bits
    // only, the file type being added in attributes().
    struct File {
        std::string name;
        std::vector<uint8_t> bytes;
        mode_t mode = 0644;
        uid_t uid = 0;
        gid_t gid = 0;
    };

    // Guards files, next_ino and events against the FUSE thread and test threads at once.
    mutable std::mutex mutex;
    // Keyed by inode; the root is never in this map.
    std::map<fuse_ino_t, File> files;
    // Only ever incremented, so an unlinked file's inode is not handed out again, and a stale
    // inode gets ENOENT rather than another file.
    fuse_ino_t next_ino = FUSE_ROOT_ID + 1;
    std::vector<std::string> events;
    timespec mounted_at{};
    std::unique_ptr<FuseMount> mount;

    // The user data is the State pointer the constructor gave FuseMount.
    static State &of(fuse_req_t req) { return *static_cast<State *>(fuse_req_userdata(req)); }

    // Linear scan. Names stay unique because create reuses an existing name and rename erases the
    // file it replaces. The pointer stays valid until that entry is erased.
    File *by_name(const std::string &name) {
        for (auto &[ino, file] : files)
            if (file.name == name)
                return &file;
        return nullptr;
    }

    // Finds the inode by the entry's address. It returns 0 when the file is not one of this map's
    // entries.
    fuse_ino_t ino_of(const File &file) const {
        for (const auto &[ino, candidate] : files)
            if (&candidate == &file)
                return ino;
        return 0;
    }

    // Sum of all file sizes, checked against kStickCapacity on every growing write.
    uint64_t used() const {
        uint64_t total = 0;
        for (const auto &[ino, file] : files)
            total += file.bytes.size();
        return total;
    }

    // Precondition: ino is the root or present in files, because at() throws otherwise; the
    // callers check first or pass an inode they just found.
    struct stat attributes(fuse_ino_t ino) const {
        struct stat st {};
        st.st_ino = ino;
        st.st_atim = st.st_mtim = st.st_ctim = mounted_at;
        st.st_blksize = 512;
        if (ino == FUSE_ROOT_ID) {
            st.st_mode = S_IFDIR | 0755;
            st.st_nlink = 2;
            st.st_uid = getuid();
            st.st_gid = getgid();
            return st;
        }
        const File &file = files.at(ino);
        st.st_mode = S_IFREG | file.mode;
        st.st_nlink = 1;
        st.st_uid = file.uid;
        st.st_gid = file.gid;
        st.st_size = off_t(file.bytes.size());
        // Rounded up to whole 512-byte blocks: a 513-byte file reports (513 + 511) / 512 = 2.
        st.st_blocks = blkcnt_t((file.bytes.size() + 511) / 512);
        return st;
    }

    // The zeroed entry leaves entry and attribute timeouts at 0, so the kernel asks again instead
    // of caching. A non-null fi marks a create reply, which also opens the file.
    void reply_entry(fuse_req_t req, fuse_ino_t ino, fuse_file_info *fi) {
        fuse_entry_param e{};
        e.ino = ino;
        e.attr = attributes(ino);
        if (fi)
            fuse_reply_create(req, &e, fi);
        else
            fuse_reply_entry(req, &e);
    }
};

namespace {

using State = StickServer::State;

void op_lookup(fuse_req_t req, fuse_ino_t parent, const char *name) {
    State &s = State::of(req);
    std::lock_guard<std::mutex> lock(s.mutex);
    // Only the root holds files, so a lookup under any other parent fails.
    State::File *file = parent == FUSE_ROOT_ID ? s.by_name(name) : nullptr;
    if (!file)
        fuse_reply_err(req, ENOENT);
    else
        s.reply_entry(req, s.ino_of(*file), nullptr);
}

void op_getattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info *) {
    State &s = State::of(req);
    std::lock_guard<std::mutex> lock(s.mutex);
    // The root exists without a map entry, so it is let through here.
    if (ino != FUSE_ROOT_ID && !s.files.count(ino)) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    const struct stat st = s.attributes(ino);
    fuse_reply_attr(req, &st, 0);
}

// Changes to the root are accepted but ignored. Times are never stored, so a time change also
// succeeds while the reply still shows mounted_at.
void op_setattr(fuse_req_t req, fuse_ino_t ino, struct stat *attr, int to_set, fuse_file_info *) {
    State &s = State::of(req);
    std::lock_guard<std::mutex> lock(s.mutex);
    if (ino != FUSE_ROOT_ID) {
        const auto found = s.files.find(ino);
        if (found == s.files.end()) {
            fuse_reply_err(req, ENOENT);
            return;
        }
        State::File &file = found->second;
        if (to_set & FUSE_SET_ATTR_SIZE)
            file.bytes.resize(size_t(attr->st_size));
        if (to_set & FUSE_SET_ATTR_MODE)
            file.mode = attr->st_mode & 07777;
        if (to_set & FUSE_SET_ATTR_UID)
            file.uid = attr->st_uid;
        if (to_set & FUSE_SET_ATTR_GID)
            file.gid = attr->st_gid;
    }
    const struct stat st = s.attributes(ino);
    fuse_reply_attr(req, &st, 0);
}

// Each entry i carries offset i + 1, so a call resuming at off starts at names[off]: "." is 0,
// ".." is 1 and the first file is 2.
void op_readdir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info *) {
    State &s = State::of(req);
    if (ino != FUSE_ROOT_ID) {
        fuse_reply_err(req, ENOTDIR);
        return;
    }
    std::vector<std::pair<std::string, fuse_ino_t>> names = {{".", FUSE_ROOT_ID},
                                                             {"..", FUSE_ROOT_ID}};
    {
        // The names are copied under the lock and the reply is built without it.
        std::lock_guard<std::mutex> lock(s.mutex);
        for (const auto &[file_ino, file] : s.files)
            names.emplace_back(file.name, file_ino);
    }
    std::vector<char> buffer(size);
    size_t used = 0;
    for (size_t i = size_t(off); i < names.size(); ++i) {
        struct stat st {};
        st.st_ino = names[i].second;
        st.st_mode = names[i].second == FUSE_ROOT_ID ? S_IFDIR : S_IFREG;
        // fuse_add_direntry reports the size it needs even when that does not fit; the loop stops
        // there, and the next call resumes from the last offset sent. An offset past the end
        // yields an empty reply, which ends the listing.
        const size_t need = fuse_add_direntry(req, buffer.data() + used, size - used,
                                              names[i].first.c_str(), &st, off_t(i + 1));
        if (need > size - used)
            break;
        used += need;
    }
    fuse_reply_buf(req, buffer.data(), used);
}

void op_create(fuse_req_t req, fuse_ino_t parent, const char *name, mode_t mode,
               fuse_file_info *fi) {
    State &s = State::of(req);
    std::lock_guard<std::mutex> lock(s.mutex);
    if (parent != FUSE_ROOT_ID) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    State::File *file = s.by_name(name);
    // An existing name is an error only with O_EXCL; otherwise it is opened again, and emptied
    // only under O_TRUNC.
    if (file && (fi->flags & O_EXCL)) {
        fuse_reply_err(req, EEXIST);
        return;
    }
    if (!file) {
        const fuse_ino_t ino = s.next_ino++;
        State::File fresh;
        fresh.name = name;
        // The owner and permissions come from the calling process, with its umask applied.
        fresh.mode = mode & 07777 & ~fuse_req_ctx(req)->umask;
        fresh.uid = fuse_req_ctx(req)->uid;
        fresh.gid = fuse_req_ctx(req)->gid;
        file = &(s.files[ino] = fresh);
    } else if (fi->flags & O_TRUNC) {
        file->bytes.clear();
    }
    // Logged even when the name already existed.
    s.events.push_back(std::string("create ") + name);
    s.reply_entry(req, s.ino_of(*file), fi);
}

void op_open(fuse_req_t req, fuse_ino_t ino, fuse_file_info *fi) {
    State &s = State::of(req);
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto found = s.files.find(ino);
    if (found == s.files.end()) {
        // The root is absent from the map but is a directory, hence EISDIR rather than ENOENT.
        fuse_reply_err(req, ino == FUSE_ROOT_ID ? EISDIR : ENOENT);
        return;
    }
    if (fi->flags & O_TRUNC)
        found->second.bytes.clear();
    fuse_reply_open(req, fi);
}

void op_read(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info *) {
    State &s = State::of(req);
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto found = s.files.find(ino);
    if (found == s.files.end()) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    const std::vector<uint8_t> &bytes = found->second.bytes;
    // Clamped so that reading past the end returns no bytes: with 1000 bytes, off 768 and size
    // 512, start is 768 and count is 232.
    const size_t start = std::min(bytes.size(), size_t(off));
    const size_t count = std::min(size, bytes.size() - start);
    fuse_reply_buf(req, reinterpret_cast<const char *>(bytes.data() + start), count);
}

void op_write(fuse_req_t req, fuse_ino_t ino, const char *data, size_t size, off_t off,
              fuse_file_info *) {
    State &s = State::of(req);
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto found = s.files.find(ino);
    if (found == s.files.end()) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    std::vector<uint8_t> &bytes = found->second.bytes;
    const size_t end = size_t(off) + size;
    // Only growth counts against capacity, so overwriting inside a file always succeeds. A refused
    // write changes nothing, and nothing is partly written.
    if (end > bytes.size() && s.used() + (end - bytes.size()) > kStickCapacity) {
        fuse_reply_err(req, ENOSPC);
        return;
    }
    // A write beyond the end leaves a gap of zero bytes.
    if (end > bytes.size())
        bytes.resize(end);
    std::memcpy(bytes.data() + off, data, size);
    s.events.push_back("write " + found->second.name);
    fuse_reply_write(req, size);
}

void op_unlink(fuse_req_t req, fuse_ino_t parent, const char *name) {
    State &s = State::of(req);
    std::lock_guard<std::mutex> lock(s.mutex);
    State::File *file = parent == FUSE_ROOT_ID ? s.by_name(name) : nullptr;
    if (!file) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    // Erasing frees the entry, so any pointer to it is no longer valid.
    s.files.erase(s.ino_of(*file));
    s.events.push_back(std::string("unlink ") + name);
    fuse_reply_err(req, 0);
}

void op_rename(fuse_req_t req, fuse_ino_t parent, const char *name, fuse_ino_t newparent,
               const char *newname, unsigned int flags) {
    State &s = State::of(req);
    std::lock_guard<std::mutex> lock(s.mutex);
    State::File *file = parent == FUSE_ROOT_ID ? s.by_name(name) : nullptr;
    // Only renames within the root without flags are served; RENAME_NOREPLACE or RENAME_EXCHANGE
    // gets EINVAL.
    if (!file || newparent != FUSE_ROOT_ID || flags != 0) {
        fuse_reply_err(req, file ? EINVAL : ENOENT);
        return;
    }
    // An existing file under the new name is replaced; renaming a file onto its own name keeps it.
    if (State::File *replaced = s.by_name(newname); replaced && replaced != file)
        s.files.erase(s.ino_of(*replaced));
    file = s.by_name(name);
    file->name = newname;
    s.events.push_back(std::string("rename ") + name + " " + newname);
    fuse_reply_err(req, 0);
}

// Nothing is buffered, so a sync only logs. An unknown inode is logged with an empty name.
void op_fsync(fuse_req_t req, fuse_ino_t ino, int, fuse_file_info *) {
    State &s = State::of(req);
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto found = s.files.find(ino);
    s.events.push_back("fsync " + (found != s.files.end() ? found->second.name : std::string()));
    fuse_reply_err(req, 0);
}

void op_fsyncdir(fuse_req_t req, fuse_ino_t, int, fuse_file_info *) {
    State &s = State::of(req);
    std::lock_guard<std::mutex> lock(s.mutex);
    s.events.push_back("fsyncdir");
    fuse_reply_err(req, 0);
}

// Reported in 512-byte blocks: 64 MiB gives 131072 blocks, and free counts what used() leaves.
void op_statfs(fuse_req_t req, fuse_ino_t) {
    State &s = State::of(req);
    std::lock_guard<std::mutex> lock(s.mutex);
    struct statvfs sv {};
    sv.f_bsize = 512;
    sv.f_frsize = 512;
    sv.f_blocks = kStickCapacity / 512;
    sv.f_bfree = sv.f_bavail = (kStickCapacity - s.used()) / 512;
    sv.f_files = s.files.size();
    sv.f_namemax = 255;
    fuse_reply_statfs(req, &sv);
}

// Callbacks left unset, such as mkdir or link, are answered by libfuse with ENOSYS.
fuse_lowlevel_ops make_ops() {
    fuse_lowlevel_ops ops{};
    ops.lookup = op_lookup;
    ops.getattr = op_getattr;
    ops.setattr = op_setattr;
    ops.readdir = op_readdir;
    ops.create = op_create;
    ops.open = op_open;
    ops.read = op_read;
    ops.write = op_write;
    ops.unlink = op_unlink;
    ops.rename = op_rename;
    ops.fsync = op_fsync;
    ops.fsyncdir = op_fsyncdir;
    ops.statfs = op_statfs;
    return ops;
}

} // namespace

// mounted_at is set before mounting so the first getattr sees it. FuseMount throws when the mount
// fails.
StickServer::StickServer(const std::string &mount_point, const std::string &label,
                         ServeOptions options)
    : state_(std::make_unique<State>()) {
    clock_gettime(CLOCK_REALTIME, &state_->mounted_at);
    // Static, so the table outlives every mount that points at it.
    static const fuse_lowlevel_ops ops = make_ops();
    state_->mount =
        std::make_unique<FuseMount>(ops, state_.get(), mount_point, label, options.allow_other);
}

// Defined here, where State is complete; the unique_ptr needs it to destroy State.
StickServer::~StickServer() = default;

int StickServer::run(int stop_fd) {
    return state_->mount->run(stop_fd, {});
}

void StickServer::stop() {
    state_->mount->stop();
}

const std::string &StickServer::mount_point() const {
    return state_->mount->mount_point();
}

// Copies by name under the lock, so the caller gets a snapshot, not live data.
std::map<std::string, std::vector<uint8_t>> StickServer::files() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::map<std::string, std::vector<uint8_t>> named;
    for (const auto &[ino, file] : state_->files)
        named[file.name] = file.bytes;
    return named;
}

std::vector<std::string> StickServer::events() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->events;
}

} // namespace sim
