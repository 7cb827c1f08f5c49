#include "sim/fuse/fuse_server.h"

#include "sim/fuse/fuse_mount.h"

#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

namespace sim {
namespace {

struct FileEntry {
    fuse_ino_t ino;
    const char *name;
    DeviceFile file;
    mode_t mode;
};

const FileEntry kFiles[] = {
    {2, kCommandFileName, DeviceFile::Command, S_IFREG | 0644},
    {3, kDumpFileName, DeviceFile::Dump, S_IFREG | 0444},
    {4, kIdentityFileName, DeviceFile::Identity, S_IFREG | 0444},
};

// Lets reads of up to 1 MiB through as one request (the kernel's largest).
constexpr unsigned kMaxTransfer = 1u << 20;

// How often a dumper that stopped answering looks whether it was unplugged meanwhile.
constexpr int kHangTickMs = 100;

mode_t hostile_mode(HostileShape shape) {
    switch (shape) {
    case HostileShape::Link:
        return S_IFLNK | 0777;
    case HostileShape::Fifo:
        return S_IFIFO | 0644;
    case HostileShape::Directory:
        return S_IFDIR | 0755;
    case HostileShape::Device:
        return S_IFCHR | 0666;
    }
    return 0;
}

const FileEntry *by_ino(fuse_ino_t ino) {
    for (const FileEntry &f : kFiles)
        if (f.ino == ino)
            return &f;
    return nullptr;
}

const FileEntry *by_name(const char *name) {
    for (const FileEntry &f : kFiles)
        if (std::strcmp(f.name, name) == 0)
            return &f;
    return nullptr;
}

} // namespace

struct FuseServer::State {
    SharedModel &model;
    ServeOptions options;
    std::unique_ptr<FuseMount> mount;
    timespec mounted_at{};
    // CMD.CMD handles the host holds open; a restart waits until the last one is closed.
    int open_mailboxes = 0;
    // Reads and writes left without an answer since the dumper stopped answering. They are kept
    // rather than waited on: the one thread that serves goes on serving, so that a stop or an
    // unplug still reaches it and can answer them.
    std::vector<fuse_req_t> hung;
    uint64_t dump_reads = 0;
    bool stuck = false;

    State(SharedModel &m, ServeOptions o) : model(m), options(o) {}

    static State &of(fuse_req_t req) { return *static_cast<State *>(fuse_req_userdata(req)); }

    const HostileFile *hostile(const FileEntry &f) const {
        const auto found = options.hostility.files.find(f.name);
        return found == options.hostility.files.end() ? nullptr : &found->second;
    }

    mode_t mode_of(const FileEntry &f) const {
        const HostileFile *h = hostile(f);
        return h ? hostile_mode(h->shape) : f.mode;
    }

    struct stat attributes(fuse_ino_t ino, uint64_t size) const {
        struct stat st {};
        st.st_ino = ino;
        st.st_uid = getuid();
        st.st_gid = getgid();
        st.st_atim = st.st_mtim = st.st_ctim = mounted_at;
        st.st_blksize = 512;
        if (ino == FUSE_ROOT_ID) {
            st.st_mode = S_IFDIR | 0755;
            st.st_nlink = 2;
        } else {
            st.st_mode = mode_of(*by_ino(ino));
            st.st_nlink = S_ISDIR(st.st_mode) ? 2 : 1;
            if (S_ISCHR(st.st_mode))
                st.st_rdev = makedev(1, 3);
            st.st_size = off_t(size);
            st.st_blocks = blkcnt_t((size + 511) / 512);
        }
        return st;
    }

    // The file's attributes while the drive is present; nothing once it is unplugged.
    std::optional<struct stat> file_attributes(const FileEntry &f) {
        const HostileFile *h = hostile(f);
        return model.with([&](DeviceModel & m) -> std::optional<struct stat> {
            if (!m.present())
                return std::nullopt;
            if (h)
                return attributes(f.ino, h->shape == HostileShape::Link ? h->target.size() : 0);
            return attributes(f.ino, m.file_size(f.file));
        });
    }

    // True when the request is left without an answer: the dumper has stopped answering, or
    // stops at this read. A signal to the caller still ends it (see on_interrupt).
    bool hang(fuse_req_t req, DeviceFile file, bool read);
    // Answers every request left without one.
    void answer_hung(int error);

    void reply_entry(fuse_req_t req, const struct stat &st, fuse_file_info *fi) {
        fuse_entry_param e{};
        e.ino = st.st_ino;
        e.attr = st;
        // No caching of names or sizes: files vanish on unplug and CMD.CMD changes size.
        e.attr_timeout = 0;
        e.entry_timeout = 0;
        if (fi)
            fuse_reply_create(req, &e, fi);
        else
            fuse_reply_entry(req, &e);
    }
};

namespace {

using State = FuseServer::State;

// The caller of a request that hangs got a signal: it gets EINTR, as from a call that a signal
// interrupted, so that a process that is stopped or killed can end.
void on_interrupt(fuse_req_t req, void *data) {
    std::vector<fuse_req_t> &hung = static_cast<State *>(data)->hung;
    const auto found = std::find(hung.begin(), hung.end(), req);
    if (found == hung.end())
        return;
    hung.erase(found);
    fuse_reply_err(req, EINTR);
}

} // namespace

bool State::hang(fuse_req_t req, DeviceFile file, bool read) {
    const std::optional<uint64_t> &limit = options.hostility.hang_after_reads;
    if (!limit)
        return false;
    // An unplugged dumper answers with the errors of a vanished drive, and counts afresh.
    if (!model.with([](DeviceModel &m) { return m.present(); })) {
        answer_hung(EIO);
        return false;
    }
    if (!stuck && read && file == DeviceFile::Dump)
        stuck = ++dump_reads >= *limit;
    if (!stuck)
        return false;
    hung.push_back(req);
    // Called at once when the caller was interrupted already.
    fuse_req_interrupt_func(req, on_interrupt, this);
    return true;
}

void State::answer_hung(int error) {
    for (fuse_req_t req : std::exchange(hung, {}))
        fuse_reply_err(req, error);
    stuck = false;
    dump_reads = 0;
}

namespace {

void op_init(void *, fuse_conn_info *conn) {
    conn->max_write = kMaxTransfer;
    conn->max_readahead = 0;
}

void op_lookup(fuse_req_t req, fuse_ino_t parent, const char *name) {
    State &s = State::of(req);
    const FileEntry *f = parent == FUSE_ROOT_ID ? by_name(name) : nullptr;
    const auto st = f ? s.file_attributes(*f) : std::nullopt;
    if (!st) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    s.reply_entry(req, *st, nullptr);
}

void op_getattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info *) {
    State &s = State::of(req);
    if (ino == FUSE_ROOT_ID) {
        const struct stat st = s.attributes(ino, 0);
        fuse_reply_attr(req, &st, 0);
        return;
    }
    const FileEntry *f = by_ino(ino);
    const auto st = f ? s.file_attributes(*f) : std::nullopt;
    if (!st) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    fuse_reply_attr(req, &*st, 0);
}

void op_setattr(fuse_req_t req, fuse_ino_t ino, struct stat *attr, int to_set, fuse_file_info *) {
    State &s = State::of(req);
    if (ino == FUSE_ROOT_ID) {
        const struct stat st = s.attributes(ino, 0);
        fuse_reply_attr(req, &st, 0);
        return;
    }
    const FileEntry *f = by_ino(ino);
    if (!f) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    const int error = s.model.with([&](DeviceModel &m) {
        if (!m.present())
            return ENOENT;
        if (!(to_set & FUSE_SET_ATTR_SIZE))
            return 0; // times and modes are not kept
        if (f->file != DeviceFile::Command)
            return EACCES;
        if (attr->st_size != 0)
            return EINVAL; // the mailbox is only ever emptied
        m.truncate_command_file();
        return 0;
    });
    if (error) {
        fuse_reply_err(req, error);
        return;
    }
    const auto st = s.file_attributes(*f);
    if (!st)
        fuse_reply_err(req, ENOENT);
    else
        fuse_reply_attr(req, &*st, 0);
}

void op_readdir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info *) {
    State &s = State::of(req);
    const FileEntry *folder = by_ino(ino);
    // A hostile file that is a folder is an empty one.
    if (ino != FUSE_ROOT_ID && !(folder && S_ISDIR(s.mode_of(*folder)))) {
        fuse_reply_err(req, ENOTDIR);
        return;
    }
    const bool present = s.model.with([](DeviceModel &m) { return m.present(); });
    struct Name {
        const char *name;
        fuse_ino_t ino;
        mode_t mode;
    };
    std::vector<Name> names = {{".", ino, S_IFDIR}, {"..", FUSE_ROOT_ID, S_IFDIR}};
    if (present && ino == FUSE_ROOT_ID)
        for (const FileEntry &f : kFiles)
            names.push_back({f.name, f.ino, s.mode_of(f)});

    std::vector<char> buffer(size);
    size_t used = 0;
    for (size_t i = size_t(off); i < names.size(); ++i) {
        struct stat st {};
        st.st_ino = names[i].ino;
        st.st_mode = names[i].mode;
        const size_t need = fuse_add_direntry(req, buffer.data() + used, size - used, names[i].name,
                                              &st, off_t(i + 1));
        if (need > size - used)
            break;
        used += need;
    }
    fuse_reply_buf(req, buffer.data(), used);
}

int open_file(State &s, const FileEntry &f, fuse_file_info *fi, bool created) {
    return s.model.with([&](DeviceModel &m) {
        if (!m.present())
            return ENOENT;
        const int access = fi->flags & O_ACCMODE;
        if (f.file != DeviceFile::Command) {
            if (access != O_RDONLY)
                return EACCES;
        } else {
            if (created || (fi->flags & O_TRUNC))
                m.truncate_command_file();
            ++s.open_mailboxes;
        }
        fi->direct_io = 1; // every read and write reaches the device
        fi->keep_cache = 0;
        return 0;
    });
}

void op_open(fuse_req_t req, fuse_ino_t ino, fuse_file_info *fi) {
    const FileEntry *f = by_ino(ino);
    const int error = f ? open_file(State::of(req), *f, fi, false) : EISDIR;
    if (error)
        fuse_reply_err(req, error);
    else
        fuse_reply_open(req, fi);
}

void op_create(fuse_req_t req, fuse_ino_t parent, const char *name, mode_t, fuse_file_info *fi) {
    State &s = State::of(req);
    const FileEntry *f = parent == FUSE_ROOT_ID ? by_name(name) : nullptr;
    // The volume holds its three files and nothing else; a vanished drive takes no files.
    if (!f || f->file != DeviceFile::Command) {
        fuse_reply_err(req, EACCES);
        return;
    }
    const int error = open_file(s, *f, fi, true);
    const auto st = error ? std::nullopt : s.file_attributes(*f);
    if (!error && !st)
        --s.open_mailboxes; // the kernel releases no file whose creation failed
    if (!st) {
        fuse_reply_err(req, error == ENOENT || !error ? EIO : error);
        return;
    }
    s.reply_entry(req, *st, fi);
}

void op_readlink(fuse_req_t req, fuse_ino_t ino) {
    State &s = State::of(req);
    const FileEntry *f = by_ino(ino);
    const HostileFile *h = f ? s.hostile(*f) : nullptr;
    if (!h || h->shape != HostileShape::Link) {
        fuse_reply_err(req, EINVAL);
        return;
    }
    fuse_reply_readlink(req, h->target.c_str());
}

void op_read(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info *) {
    State &s = State::of(req);
    const FileEntry *f = by_ino(ino);
    if (!f) {
        fuse_reply_err(req, EISDIR);
        return;
    }
    if (s.hang(req, f->file, true))
        return;
    std::vector<uint8_t> buffer(size);
    const IoResult result = s.model.with(
        [&](DeviceModel &m) { return m.read(f->file, uint64_t(off), buffer.data(), size); });
    if (result < 0)
        fuse_reply_err(req, int(-result));
    else
        fuse_reply_buf(req, reinterpret_cast<const char *>(buffer.data()), size_t(result));
}

void op_write(fuse_req_t req, fuse_ino_t ino, const char *data, size_t size, off_t off,
              fuse_file_info *) {
    State &s = State::of(req);
    const FileEntry *f = by_ino(ino);
    if (!f || f->file != DeviceFile::Command) {
        fuse_reply_err(req, EACCES);
        return;
    }
    if (s.hang(req, f->file, false))
        return;
    const IoResult result = s.model.with([&](DeviceModel &m) {
        return m.write_command_file(uint64_t(off), reinterpret_cast<const uint8_t *>(data), size);
    });
    if (result < 0)
        fuse_reply_err(req, int(-result));
    else
        fuse_reply_write(req, size_t(result));
}

// An incomplete block left when the writer closes is refused.
void end_of_writing(fuse_req_t req, fuse_ino_t ino) {
    const FileEntry *f = by_ino(ino);
    if (f && f->file == DeviceFile::Command)
        State::of(req).model.with([](DeviceModel &m) { m.close_command_file(); });
}

void op_flush(fuse_req_t req, fuse_ino_t ino, fuse_file_info *) {
    end_of_writing(req, ino);
    fuse_reply_err(req, 0);
}

void op_release(fuse_req_t req, fuse_ino_t ino, fuse_file_info *) {
    end_of_writing(req, ino);
    const FileEntry *f = by_ino(ino);
    if (f && f->file == DeviceFile::Command)
        --State::of(req).open_mailboxes;
    fuse_reply_err(req, 0);
}

void op_fsync(fuse_req_t req, fuse_ino_t, int, fuse_file_info *) {
    fuse_reply_err(req, 0);
}

void op_statfs(fuse_req_t req, fuse_ino_t) {
    struct statvfs sv {};
    sv.f_bsize = 512;
    sv.f_frsize = 512;
    sv.f_blocks = (kDumpWindowSize + kIdentityFileSize + kCommandFileLimit) / 512;
    sv.f_files = 3;
    sv.f_namemax = 255;
    fuse_reply_statfs(req, &sv);
}

fuse_lowlevel_ops make_ops() {
    fuse_lowlevel_ops ops{};
    ops.init = op_init;
    ops.lookup = op_lookup;
    ops.getattr = op_getattr;
    ops.setattr = op_setattr;
    ops.readdir = op_readdir;
    ops.readlink = op_readlink;
    ops.open = op_open;
    ops.create = op_create;
    ops.read = op_read;
    ops.write = op_write;
    ops.flush = op_flush;
    ops.release = op_release;
    ops.fsync = op_fsync;
    ops.statfs = op_statfs;
    return ops;
}

} // namespace

FuseServer::FuseServer(SharedModel &model, const std::string &mount_point, ServeOptions options)
    : state_(std::make_unique<State>(model, options)) {
    clock_gettime(CLOCK_REALTIME, &state_->mounted_at);
    const std::string label = model.with([](DeviceModel &m) { return m.label(); });
    static const fuse_lowlevel_ops ops = make_ops();
    state_->mount =
        std::make_unique<FuseMount>(ops, state_.get(), mount_point, label, options.allow_other);
}

FuseServer::~FuseServer() = default;

int FuseServer::run(int stop_fd) {
    State &s = *state_;
    const bool hangs = s.options.hostility.hang_after_reads.has_value();
    bool restarting = false;
    const int result = s.mount->run(
        stop_fd,
        [&s, &restarting, hangs] {
            // Unplugging ends the hang, also when no request comes meanwhile.
            if (hangs && !s.model.with([](DeviceModel &m) { return m.present(); }))
                s.answer_hung(EIO);
            if (!s.options.hand_over_restarts)
                return true;
            // A restarting dumper answers nothing more, but the mount goes only once the host
            // has closed the mailbox that carried the command, so that its close does not fail.
            s.model.with([&restarting](DeviceModel &m) {
                if (!restarting)
                    restarting = m.take_restart();
                if (restarting)
                    m.set_present(false);
            });
            return !restarting || s.open_mailboxes > 0;
        },
        hangs ? kHangTickMs : -1);
    // A server that stops leaves no caller waiting.
    s.answer_hung(EIO);
    return result == 1 ? kRestarted : result;
}

void FuseServer::stop() {
    state_->mount->stop();
}

const std::string &FuseServer::mount_point() const {
    return state_->mount->mount_point();
}

} // namespace sim
