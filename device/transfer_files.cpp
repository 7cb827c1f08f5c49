// The three file operations through which every access to the dumper's files goes.
#include "device_link.h"

#include "file_io.h"

#include <cstring>

namespace {

constexpr uint32_t window_step = 1024;
constexpr uint32_t window_size = 2048;

} // namespace

uint32_t write_whole_file(const char *path, const uint8_t *data, uint32_t length) {
    const int64_t written = write_durably(path, data, length);
    return written > 0 ? static_cast<uint32_t>(written) : 0;
}

uint32_t read_at_offset(const char *path, uint8_t *buffer, uint32_t length, int32_t offset) {
    // A negative position cannot be set; reading from wherever the file stands would deliver
    // the wrong bytes.
    if (!buffer || offset < 0)
        return 0;
    const int64_t count = read_uncached(path, buffer, length, offset);
    return count > 0 ? static_cast<uint32_t>(count) : 0;
}

uint32_t read_window(const char *path, uint8_t *buffer, uint32_t length, int32_t offset) {
    if (!buffer || offset < 0)
        return 0;
    const uint32_t start = static_cast<uint32_t>(offset) / window_step * window_step;
    const uint32_t skip = static_cast<uint32_t>(offset) - start;
    if (length >= window_step) {
        // A long read goes straight into the buffer from `start`; an offset inside a window
        // would hand back bytes from before the ones asked for.
        if (skip != 0)
            return 0;
        return read_at_offset(path, buffer, length, offset);
    }
    alignas(4096) uint8_t window[window_size] = {};
    const int64_t count = read_uncached(path, window, window_size, start);
    // Nothing of the requested stretch delivered: the file ends before it. Where it ends inside
    // the stretch, the rest reads as the zeros the window started with.
    if (count <= static_cast<int64_t>(skip))
        return 0;
    std::memcpy(buffer, window + skip, length);
    return length;
}

std::string device_text(const void *field, std::size_t size) {
    const auto *text = static_cast<const char *>(field);
    return std::string(text, strnlen(text, size));
}
