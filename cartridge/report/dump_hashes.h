// The hashes by which a dump is compared with the preservation groups' databases.
#pragma once

#include <QByteArray>

#include <cstdint>

struct DumpHashes {
    int32_t size = 0;
    uint32_t crc32 = 0;
    QByteArray md5;  // 16 raw bytes
    QByteArray sha1; // 20 raw bytes
};

// CRC-32 with the catalogue's table, MD5 and SHA-1 with Qt's. A dump buffer's size is
// an int, like the settings' sizes.
DumpHashes hash_dump(const uint8_t *data, int32_t size);
