// File access of the device link: reads that go to the device every time, and writes that
// have reached the device when they return. Paths may be "X:\NAME" drive paths.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads up to `length` bytes at `offset` into `buffer`, bypassing the page cache. The result is
// the count read, 0 at the end of the file, -1 on failure; an offset or length that the device
// cannot serve uncached fails.
int64_t read_uncached(const char *path, void *buffer, size_t length, int64_t offset);

// Creates or truncates the file, writes all `length` bytes and flushes them to the device before
// returning. The result is the count written, -1 on failure.
int64_t write_durably(const char *path, const void *data, size_t length);
