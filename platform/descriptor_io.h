// What the file calls of this layer share: a descriptor that closes itself, reads that bypass
// the page cache into any buffer, and writes that the kernel may cut short. Used inside
// platform/ only.
#pragma once

#include <cstddef>
#include <cstdint>

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(FileDescriptor &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor &operator=(FileDescriptor &&other) noexcept;
    ~FileDescriptor();
    int get() const { return fd_; }
    // Closes now so that a failing close can be reported; the destructor then does nothing.
    bool close();

  private:
    int fd_;
};

// pread on a descriptor opened with O_DIRECT: a buffer that is not page-aligned is read through
// an aligned one. The count read, 0 at the end of the file, -1 with errno set on failure.
int64_t read_direct(int fd, void *buffer, size_t length, int64_t offset);

// Writes all `size` bytes, continuing writes that the kernel cut short. False with errno set
// when a write fails.
bool write_all(int fd, const uint8_t *data, size_t size);
