// The script `file` class: a binary stream on an operating-system file.
#include "iofile.h"
#include "acorn_std.h"
#include "libutil.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace acornlib {

namespace {

// The address is the type tag of file instances.
const char file_type_tag = 0;
const SQChar registry_key[] = "acorn.std.file";

SQUserPointer tag() {
    return const_cast<char *>(&file_type_tag);
}

SQInteger release_stream(SQUserPointer p, SQInteger) {
    FileStream *s = static_cast<FileStream *>(p);
    if (s->fp && s->owns)
        std::fclose(s->fp);
    delete s;
    return 1;
}

// The open stream of the `this` file object, or null after throwing "the stream is invalid".
FileStream *open_stream(HSQUIRRELVM v) {
    SQUserPointer p = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, 1, &p, tag())) || !p || !static_cast<FileStream *>(p)->fp) {
        sq_throwerror(v, "the stream is invalid");
        return nullptr;
    }
    return static_cast<FileStream *>(p);
}

void switch_direction(FileStream *s, FileStream::LastOp op) {
    if (s->last != FileStream::LastOp::none && s->last != op)
        std::fseek(s->fp, 0, SEEK_CUR);
    s->last = op;
}

SQInteger attach(HSQUIRRELVM v, SQInteger idx, FILE *fp, bool owns) {
    // a second constructor call on the same object replaces (and closes) the first stream
    SQUserPointer previous = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, idx, &previous, tag())))
        previous = nullptr;
    FileStream *s = new FileStream;
    s->fp = fp;
    s->owns = owns;
    if (SQ_FAILED(sq_setinstanceup(v, idx, s))) {
        release_stream(s, 0);
        return SQ_ERROR;
    }
    sq_setreleasehook(v, idx, release_stream);
    if (previous)
        release_stream(previous, 0);
    return SQ_OK;
}

SQInteger file_constructor(HSQUIRRELVM v) {
    const SQChar *path = nullptr, *mode = nullptr;
    if (SQ_FAILED(sq_getstring(v, 2, &path)) || SQ_FAILED(sq_getstring(v, 3, &mode)))
        return sq_throwerror(v, "wrong parameter");
    FILE *fp = std::fopen(path, mode);
    if (!fp)
        return sq_throwerror(v, "cannot open file");
    if (SQ_FAILED(attach(v, 1, fp, true)))
        return SQ_ERROR;
    return 0;
}

SQInteger file_typeof(HSQUIRRELVM v) {
    sq_pushstring(v, "file", -1);
    return 1;
}

size_t format_size(SQInteger format) {
    switch (format) {
    case 'c':
    case 'b':
        return 1;
    case 's':
    case 'w':
        return 2;
    case 'i':
    case 'l':
    case 'f':
        return 4;
    case 'd':
        return 8;
    default:
        return 0;
    }
}

SQInteger file_readn(HSQUIRRELVM v) {
    FileStream *s = open_stream(v);
    if (!s)
        return SQ_ERROR;
    const SQInteger format = get_int(v, 2);
    const size_t size = format_size(format);
    if (size == 0)
        return sq_throwerror(v, "invalid format");
    switch_direction(s, FileStream::LastOp::read);
    unsigned char bytes[8] = {};
    if (std::fread(bytes, 1, size, s->fp) != size)
        return sq_throwerror(v, "io error");
    // Multi-byte values are little-endian in the file whatever the host.
    uint64_t raw = 0;
    for (size_t i = size; i > 0; --i)
        raw = (raw << 8) | bytes[i - 1];
    switch (format) {
    case 'c':
        sq_pushinteger(v, static_cast<int8_t>(raw));
        break;
    case 'b':
        sq_pushinteger(v, static_cast<SQInteger>(raw));
        break;
    case 's':
        sq_pushinteger(v, static_cast<int16_t>(raw));
        break;
    case 'w':
        sq_pushinteger(v, static_cast<SQInteger>(raw));
        break;
    case 'f': {
        uint32_t bits = static_cast<uint32_t>(raw);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        sq_pushfloat(v, f);
        break;
    }
    case 'd': {
        double d;
        std::memcpy(&d, &raw, sizeof d);
        sq_pushfloat(v, static_cast<SQFloat>(d));
        break;
    }
    default:
        sq_pushinteger(v, static_cast<SQInteger>(static_cast<uint32_t>(raw)));
        break;
    }
    return 1;
}

SQInteger file_writen(HSQUIRRELVM v) {
    FileStream *s = open_stream(v);
    if (!s)
        return SQ_ERROR;
    const SQInteger format = get_int(v, 3);
    const size_t size = format_size(format);
    if (size == 0)
        return sq_throwerror(v, "invalid format");
    uint64_t raw = 0;
    if (format == 'f' || format == 'd') {
        SQFloat f = 0;
        if (sq_gettype(v, 2) == OT_INTEGER)
            f = static_cast<SQFloat>(get_int(v, 2));
        else
            sq_getfloat(v, 2, &f);
        if (format == 'f') {
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            raw = bits;
        } else {
            double d = f;
            std::memcpy(&raw, &d, sizeof raw);
        }
    } else {
        raw = static_cast<uint32_t>(get_int(v, 2));
    }
    unsigned char bytes[8];
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(raw >> (8 * i));
    switch_direction(s, FileStream::LastOp::write);
    errno = 0;
    // A stream opened only for reading refuses the write (EBADF): the reference loses such a
    // write without an error, scripts rely on it. Any other failure is reported.
    if (std::fwrite(bytes, 1, size, s->fp) != size && errno != EBADF)
        return sq_throwerror(v, "io error");
    return 0;
}

SQInteger file_seek(HSQUIRRELVM v) {
    FileStream *s = open_stream(v);
    if (!s)
        return SQ_ERROR;
    int origin = SEEK_SET;
    if (sq_gettop(v) >= 3) {
        switch (get_int(v, 3)) {
        case 'b':
            origin = SEEK_SET;
            break;
        case 'c':
            origin = SEEK_CUR;
            break;
        case 'e':
            origin = SEEK_END;
            break;
        default:
            return sq_throwerror(v, "invalid origin");
        }
    }
    // 0 on success, -1 when the position would be invalid (before the start)
    int r = std::fseek(s->fp, get_int(v, 2), origin);
    s->last = FileStream::LastOp::none;
    sq_pushinteger(v, r == 0 ? 0 : -1);
    return 1;
}

SQInteger file_tell(HSQUIRRELVM v) {
    FileStream *s = open_stream(v);
    if (!s)
        return SQ_ERROR;
    sq_pushinteger(v, static_cast<SQInteger>(std::ftell(s->fp)));
    return 1;
}

// Length of a seekable stream, -1 for pipes and terminals.
long stream_length(FileStream *s) {
    long here = std::ftell(s->fp);
    if (here < 0 || std::fseek(s->fp, 0, SEEK_END) != 0)
        return -1;
    long end = std::ftell(s->fp);
    std::fseek(s->fp, here, SEEK_SET);
    s->last = FileStream::LastOp::none;
    return end;
}

SQInteger file_len(HSQUIRRELVM v) {
    FileStream *s = open_stream(v);
    if (!s)
        return SQ_ERROR;
    sq_pushinteger(v, static_cast<SQInteger>(stream_length(s)));
    return 1;
}

SQInteger file_eos(HSQUIRRELVM v) {
    FileStream *s = open_stream(v);
    if (!s)
        return SQ_ERROR;
    // exactly at the end; a position past the end (after a seek) is not the end of the stream
    long length = stream_length(s);
    bool at_end = length >= 0 ? std::ftell(s->fp) == length : std::feof(s->fp) != 0;
    if (!at_end)
        return 0;
    sq_pushinteger(v, 1);
    return 1;
}

SQInteger file_flush(HSQUIRRELVM v) {
    FileStream *s = open_stream(v);
    if (!s)
        return SQ_ERROR;
    if (std::fflush(s->fp) != 0)
        return 0;
    sq_pushinteger(v, 1);
    return 1;
}

// Blobs come from a library that scripts here are not given, so no value is ever one: the
// methods exist (the stream class has them) and refuse what they are given.
SQInteger file_readblob(HSQUIRRELVM v) {
    if (!open_stream(v))
        return SQ_ERROR;
    return sq_throwerror(v, "blobs are not supported");
}

SQInteger file_writeblob(HSQUIRRELVM v) {
    if (!open_stream(v))
        return SQ_ERROR;
    return sq_throwerror(v, "invalid parameter");
}

SQInteger file_close(HSQUIRRELVM v) {
    // closing a closed file does nothing
    SQUserPointer p = nullptr;
    if (SQ_SUCCEEDED(sq_getinstanceup(v, 1, &p, tag())) && p && !static_cast<FileStream *>(p)->fp)
        return 0;
    FileStream *s = open_stream(v);
    if (!s)
        return SQ_ERROR;
    if (s->owns)
        std::fclose(s->fp);
    else
        std::fflush(s->fp);
    s->fp = nullptr;
    return 0;
}

// The methods of any stream, in the base class of `file`. The reference registers them
// without names, which getinfos() shows.
const SQRegFunction stream_functions[] = {
    {"readn", file_readn, 2, "xn"},         {"writen", file_writen, 3, "xnn"},
    {"seek", file_seek, -2, "xnn"},         {"tell", file_tell, 1, "x"},
    {"len", file_len, 1, "x"},              {"eos", file_eos, 1, "x"},
    {"flush", file_flush, 1, "x"},          {"readblob", file_readblob, 2, "xn"},
    {"writeblob", file_writeblob, -2, "xx"},
};

const SQRegFunction file_functions[] = {
    {"constructor", file_constructor, 3, "x"},
    {"_typeof", file_typeof, 1, "x"},
    {"close", file_close, 1, "x"},
};

} // namespace

void register_file_class(HSQUIRRELVM v) {
    sq_pushstring(v, "file", -1);
    sq_newclass(v, SQFalse);
    sq_settypetag(v, -1, tag());
    register_functions(v, stream_functions, Naming::unnamed);
    sq_newclass(v, SQTrue);
    register_functions(v, file_functions);
    // keep the class in the registry too, so sqstd_createfile works when scripts replace `file`
    sq_pushregistrytable(v);
    sq_pushstring(v, registry_key, -1);
    sq_push(v, -3);
    sq_rawset(v, -3);
    sq_pop(v, 1);
    sq_newslot(v, -3, SQFalse);
}

} // namespace acornlib

using acornlib::FileStream;

extern "C" SQRESULT sqstd_createfile(HSQUIRRELVM v, SQFILE file, SQBool own) {
    sq_pushregistrytable(v);
    sq_pushstring(v, acornlib::registry_key, -1);
    if (SQ_FAILED(sq_rawget(v, -2))) {
        sq_pop(v, 1);
        return sq_throwerror(v, "the io library is not registered");
    }
    sq_remove(v, -2);
    if (SQ_FAILED(sq_createinstance(v, -1))) {
        sq_pop(v, 1);
        return SQ_ERROR;
    }
    sq_remove(v, -2);
    if (SQ_FAILED(acornlib::attach(v, -1, static_cast<FILE *>(file), own != 0))) {
        sq_pop(v, 1);
        return SQ_ERROR;
    }
    return SQ_OK;
}

extern "C" SQRESULT sqstd_getfile(HSQUIRRELVM v, SQInteger idx, SQFILE *file) {
    SQUserPointer p = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, idx, &p, acornlib::tag())) || !p)
        return sq_throwerror(v, "not a file");
    *file = static_cast<FileStream *>(p)->fp;
    return SQ_OK;
}
