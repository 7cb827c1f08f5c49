// Fuzzes the DAT reader: arbitrary bytes as a DAT file.
#include "dat_file.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    DatReader::read(QByteArray(reinterpret_cast<const char *>(data), int(size)),
                    QStringLiteral("fuzz"));
    return 0;
}
