// Fuzzes the save file layout reader. The first two bytes choose the save's size (1 to 0x1000
// bytes, low 12 bits) and its lanes (top bits); the rest is the file. What it reads as a save
// must write back in the layout it found and read again as the same save.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cartridge/saves/save_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    const unsigned choice = unsigned(data[0]) << 8 | data[1];
    const std::size_t save_bytes = (choice & 0x0FFF) + 1;
    const saves::Doubling doubling = (choice >> 12) % 3 == 0   ? saves::Doubling::none
                                     : (choice >> 12) % 3 == 1 ? saves::Doubling::odd_byte
                                                               : saves::Doubling::even_byte;
    const uint8_t *file = data + 2;
    const std::size_t length = size - 2;

    const saves::SaveFileReading reading =
        saves::read_save_file(file, length, save_bytes, doubling);
    saves::describe_layout(reading.layout);
    if (reading.save) {
        if (reading.save->size() != save_bytes)
            std::abort();
        saves::SaveLayout layout = reading.layout;
        // Written back in bus order, the found order may differ; the save may not.
        const std::vector<uint8_t> again = saves::write_save_file(*reading.save, layout, doubling);
        const saves::SaveFileReading back =
            saves::read_save_file(again.data(), again.size(), save_bytes, doubling);
        if (!back.save || *back.save != *reading.save)
            std::abort();
    }
    const saves::SaveFileReading any = saves::read_save_file_of_any_size(file, length, doubling);
    if (any.save && any.save->empty())
        std::abort();
    return 0;
}
