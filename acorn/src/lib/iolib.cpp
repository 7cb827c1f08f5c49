// The io library: script loading (dofile, loadfile), the standard streams and the SQFILE helpers.
#include "acorn.h"
#include "acorn_std.h"
#include "iofile.h"
#include "libutil.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Turns the untyped SQFILE handle back into the C stream that sqstd_fopen hands out.
FILE *as_file(SQFILE f) {
    return static_cast<FILE *>(f);
}

// Cursor over a byte string that read_bytes feeds to sq_readclosure: bytes is not owned and must
// outlive the read, and at is the offset of the next unread byte.
struct ByteReader {
    const std::string *bytes;
    size_t at;
};

// Read callback for sq_readclosure: it copies at most size bytes from the cursor, advances the
// cursor and returns how many were copied, so 0 means the end; a negative size copies nothing.
// With 10 bytes and at 8, a request for 4 copies 2 and leaves at at 10.
SQInteger read_bytes(SQUserPointer user, SQUserPointer buffer, SQInteger size) {
    ByteReader *r = static_cast<ByteReader *>(user);
    size_t left = r->bytes->size() - r->at;
    size_t n = size < 0 ? 0 : static_cast<size_t>(size);
    if (n > left)
        n = left;
    r->bytes->copy(static_cast<char *>(buffer), n, r->at);
    r->at += n;
    return static_cast<SQInteger>(n);
}

// Write callback for sq_writeclosure: it appends each chunk to the std::string passed as user and
// reports the whole size as written.
SQInteger write_bytes(SQUserPointer user, SQUserPointer buffer, SQInteger size) {
    static_cast<std::string *>(user)->append(static_cast<const char *>(buffer),
                                             static_cast<size_t>(size));
    return size;
}

// Appends the file's bytes to out in 4096-byte chunks. It returns false when the file cannot be
// opened or a read error stops the loop, and then out may hold part of the file.
bool read_whole_file(const SQChar *path, std::string *out) {
    FILE *fp = std::fopen(path, "rb");
    if (!fp)
        return false;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, fp)) > 0)
        out->append(chunk, n);
    bool ok = !std::ferror(fp);
    std::fclose(fp);
    return ok;
}

// Truth value of an optional argument: false when the call passed fewer than idx values, otherwise
// whatever sq_tobool makes of the value.
bool optional_flag(HSQUIRRELVM v, SQInteger idx) {
    SQBool b = SQFalse;
    if (sq_gettop(v) >= idx)
        sq_tobool(v, idx, &b);
    return b != SQFalse;
}

// loadfile(path [, printerror]) compiles the file without running it and returns the closure that
// sqstd_loadfile leaves on top.
SQInteger io_loadfile(HSQUIRRELVM v) {
    const SQChar *path = nullptr;
    sq_getstring(v, 2, &path);
    if (SQ_FAILED(sqstd_loadfile(v, path, optional_flag(v, 3) ? SQTrue : SQFalse)))
        return SQ_ERROR;
    return 1;
}

// dofile(path [, printerror]) runs the file with the caller's 'this' and returns the script's
// result, which sqstd_dofile leaves on top.
SQInteger io_dofile(HSQUIRRELVM v) {
    const SQChar *path = nullptr;
    sq_getstring(v, 2, &path);
    // the flag is read before 'this' is pushed for the call, which would stand in its place
    const SQBool printerror = optional_flag(v, 3) ? SQTrue : SQFalse;
    sq_push(v, 1);
    if (SQ_FAILED(sqstd_dofile(v, path, SQTrue, printerror)))
        return SQ_ERROR;
    return 1;
}

// writeclosuretofile(path, closure) copies the closure to the top of the stack, where it is
// serialised, and returns no value.
SQInteger io_writeclosuretofile(HSQUIRRELVM v) {
    const SQChar *path = nullptr;
    sq_getstring(v, 2, &path);
    sq_push(v, 3);
    if (SQ_FAILED(sqstd_writeclosuretofile(v, path)))
        return SQ_ERROR;
    return 0;
}

// A negative parameter count is a minimum, and each mask has one letter per argument including
// 'this': '.' any type, 's' string, 'b' bool, 'c' closure. So loadfile and dofile need a path and
// take an optional bool.
const SQRegFunction io_functions[] = {
    {"loadfile", io_loadfile, -2, ".sb"},
    {"dofile", io_dofile, -2, ".sb"},
    {"writeclosuretofile", io_writeclosuretofile, 3, ".sc"},
};

// Adds name = a file object around fp to the table just below the two pushed values; SQFalse marks
// the stream as not owned. If creating the object fails, the name is popped, so the table is back
// on top either way.
void add_std_stream(HSQUIRRELVM v, const SQChar *name, FILE *fp) {
    sq_pushstring(v, name, -1);
    if (SQ_FAILED(sqstd_createfile(v, fp, SQFalse))) {
        sq_pop(v, 1);
        return;
    }
    sq_newslot(v, -3, SQFalse);
}

} // namespace

extern "C" SQFILE sqstd_fopen(const SQChar *filename, const SQChar *mode) {
    return std::fopen(filename, mode);
}

extern "C" SQInteger sqstd_fread(SQUserPointer buffer, SQInteger size, SQInteger count,
                                 SQFILE file) {
    return static_cast<SQInteger>(
        std::fread(buffer, static_cast<size_t>(size), static_cast<size_t>(count), as_file(file)));
}

extern "C" SQInteger sqstd_fwrite(const SQUserPointer buffer, SQInteger size, SQInteger count,
                                  SQFILE file) {
    return static_cast<SQInteger>(
        std::fwrite(buffer, static_cast<size_t>(size), static_cast<size_t>(count), as_file(file)));
}

// origin is one of the C library's SEEK_SET, SEEK_CUR or SEEK_END.
extern "C" SQInteger sqstd_fseek(SQFILE file, SQInteger offset, SQInteger origin) {
    // Any other origin returns -1 without reaching fseek.
    if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END)
        return -1;
    return std::fseek(as_file(file), offset, static_cast<int>(origin));
}

extern "C" SQInteger sqstd_ftell(SQFILE file) {
    return static_cast<SQInteger>(std::ftell(as_file(file)));
}

extern "C" SQInteger sqstd_fflush(SQFILE file) {
    return std::fflush(as_file(file));
}

extern "C" SQInteger sqstd_fclose(SQFILE file) {
    return std::fclose(as_file(file));
}

extern "C" SQInteger sqstd_feof(SQFILE file) {
    return std::feof(as_file(file));
}

// Text in UTF-16 (after its byte-order mark) as UTF-8, which is what the compiler reads.
static std::string utf16_to_utf8(const std::string &bytes, bool bigEndian) {
    std::string out;
    // Reads the 16-bit unit at byte i in the order the mark gave: for the little-endian bytes FF
    // FE 41 00, the unit at 2 is 0x0041.
    auto unit = [&](size_t i) {
        auto hi = static_cast<unsigned char>(bytes[i + (bigEndian ? 0 : 1)]);
        auto lo = static_cast<unsigned char>(bytes[i + (bigEndian ? 1 : 0)]);
        return static_cast<uint32_t>(hi << 8 | lo);
    };
    // Starts at 2 to skip the mark and steps two bytes at a time; an odd last byte is left unread.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        uint32_t c = unit(i);
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, which is written below as F0 9F 98 80.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
            uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // Encodes the code point as one, two, three or four UTF-8 bytes, depending on whether it
        // is below 0x80, below 0x800, below 0x10000, or above.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

extern "C" SQRESULT sqstd_loadfile(HSQUIRRELVM v, const SQChar *filename, SQBool printerror) {
    std::string bytes;
    if (!read_whole_file(filename, &bytes))
        return sq_throwerror(v, "cannot open the file");
    // byte(i) is -1 past the end, so the prefix tests below never read beyond a short file, and an
    // empty or one-byte file matches none of them.
    auto byte = [&](size_t i) {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : -1;
    };
    // Compiled code starts with 0xFA 0xFA; the reader checks whose it is.
    if (byte(0) == 0xFA && byte(1) == 0xFA) {
        ByteReader reader{&bytes, 0};
        return sq_readclosure(v, read_bytes, &reader);
    }
    // Byte-order marks, as an editor on another system may save a script.
    if (byte(0) == 0xEF && byte(1) == 0xBB) {
        // A file holding only EF BB has no room for the third mark byte.
        if (bytes.size() < 3)
            return sq_throwerror(v, "io error");
        if (byte(2) != 0xBF)
            return sq_throwerror(v, "Unrecognozed ecoding");
        // The UTF-8 mark is dropped so the compiler starts at the script's first character.
        bytes.erase(0, 3);
    } else if ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)) {
        // FE FF means big-endian and FF FE little-endian; the whole buffer is replaced by its
        // UTF-8 form without the mark.
        bytes = utf16_to_utf8(bytes, byte(0) == 0xFE);
    }
    return sq_compilebuffer(v, bytes.data(), static_cast<SQInteger>(bytes.size()), filename,
                            printerror);
}

extern "C" SQRESULT sqstd_dofile(HSQUIRRELVM v, const SQChar *filename, SQBool retval,
                                 SQBool printerror) {
    // On success the new closure is on top, with the value the caller pushed for 'this' just below
    // it.
    if (SQ_FAILED(sqstd_loadfile(v, filename, printerror)))
        return SQ_ERROR;
    // Copies that value above the closure as the single parameter of the call.
    sq_push(v, -2);
    if (SQ_FAILED(sq_call(v, 1, retval, SQTrue))) {
        // A failed call leaves the closure, which is popped so the stack is as it was before
        // loading.
        sq_pop(v, 1);
        return SQ_ERROR;
    }
    // With retval the result sits above the closure, so the closure is removed from below it;
    // otherwise the closure itself is on top and is removed.
    sq_remove(v, retval ? -2 : -1);
    return SQ_OK;
}

extern "C" SQRESULT sqstd_writeclosuretofile(HSQUIRRELVM v, const SQChar *filename) {
    // Serialise into memory first so that a failure leaves no half-written file behind.
    std::string bytes;
    if (SQ_FAILED(sq_writeclosure(v, write_bytes, &bytes)))
        return SQ_ERROR;
    FILE *fp = std::fopen(filename, "wb");
    if (!fp)
        return sq_throwerror(v, "cannot open the file");
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    // fclose runs even when fwrite fell short, and a failed close also counts, since buffered
    // bytes are written at that point.
    ok = std::fclose(fp) == 0 && ok;
    if (!ok)
        return sq_throwerror(v, "io error");
    return SQ_OK;
}

// Each entry goes into the table on top of the stack, in order: the file class, the three
// functions, then stdout, stdin and stderr as file objects.
extern "C" SQRESULT sqstd_register_iolib(HSQUIRRELVM v) {
    acornlib::register_file_class(v);
    acornlib::register_functions(v, io_functions);
    add_std_stream(v, "stdout", stdout);
    add_std_stream(v, "stdin", stdin);
    add_std_stream(v, "stderr", stderr);
    return SQ_OK;
}
