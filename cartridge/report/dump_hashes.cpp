/*
 * Hashes a dump buffer; a null pointer or a negative size is treated as an empty dump, and the
 * size, CRC-32, MD5 and SHA-1 all cover the same bytes.
 */
#include "dump_hashes.h"

#include "crc32.h"

#include <QCryptographicHash>

DumpHashes hash_dump(const uint8_t *data, int32_t size) {
    DumpHashes hashes;
    if (!data || size < 0)
        size = 0;
    hashes.size = size;
    hashes.crc32 = crc32_sliced(data, std::size_t(size));
    // A view of the buffer, not a copy.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), size);
    hashes.md5 = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
    hashes.sha1 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    return hashes;
}
