/*
 * Converts between a save's bytes and the files they are kept in. Such a file may be byte-doubled,
 * with each save byte paired with a 0x00 or 0xFF filler, and may be padded with 0xFF. doubling_of
 * picks the lane from SaveFacts, and read_save_file checks a file against a known save size and
 * records the layout it found. read_save_file_of_any_size guesses without a size, and
 * write_save_file rebuilds a file from the bytes and a layout. A refusal carries a message in
 * place of a save.
 */
#include "save_layout.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace saves {
namespace {

constexpr uint8_t kPadding = 0xFF;

bool all_padding(const uint8_t *data, std::size_t length) {
    return std::all_of(data, data + length, [](uint8_t b) { return b == kPadding; });
}

// The one filler that every byte at `position` (0 or 1) of the `pairs` pairs holds, if any.
std::optional<uint8_t> uniform_filler(const uint8_t *data, std::size_t pairs, unsigned position) {
    // The filler must be 0x00 or 0xFF and must fill every pair at that position; zero pairs give
    // no filler.
    if (pairs == 0)
        return std::nullopt;
    const uint8_t filler = data[position];
    if (filler != 0xFF && filler != 0x00)
        return std::nullopt;
    for (std::size_t i = 0; i < pairs; ++i)
        if (data[2 * i + position] != filler)
            return std::nullopt;
    return filler;
}

// The doubled layout of `pairs` pairs: the data on the bus's byte when the other byte is a
// uniform filler, else the other way round when that gives a uniform filler.
std::optional<SaveLayout> doubled_layout(const uint8_t *data, std::size_t pairs,
                                         Doubling doubling) {
    // The lane's own data position is tried first, then the swapped one, so a file with the data
    // on the other byte still reads. The filler is looked for at the position opposite the data.
    if (doubling == Doubling::none)
        return std::nullopt;
    const bool bus_second = doubling == Doubling::odd_byte;
    for (const bool data_second : {bus_second, !bus_second}) {
        if (const std::optional<uint8_t> filler =
                uniform_filler(data, pairs, data_second ? 0 : 1)) {
            SaveLayout layout;
            layout.doubled = true;
            layout.data_second = data_second;
            layout.filler = *filler;
            return layout;
        }
    }
    return std::nullopt;
}

// Keeps byte 1 of each pair when the data is second, else byte 0, giving one byte per pair.
std::vector<uint8_t> undouble(const uint8_t *data, std::size_t pairs, bool data_second) {
    std::vector<uint8_t> save(pairs);
    for (std::size_t i = 0; i < pairs; ++i)
        save[i] = data[2 * i + (data_second ? 1 : 0)];
    return save;
}

std::string hex(std::size_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%zX", value);
    return text;
}

SaveFileReading refused(std::string why) {
    SaveFileReading reading;
    reading.refusal = std::move(why);
    return reading;
}

} // namespace

// Only parallel RAM on a single lane is doubled; EEPROM, no save and RAM on both lanes give none.
Doubling doubling_of(const SaveFacts &facts) {
    if (facts.kind != SaveKind::sram && facts.kind != SaveKind::fram)
        return Doubling::none;
    switch (facts.lane) {
    case SaveLane::odd:
        return Doubling::odd_byte;
    case SaveLane::even:
        return Doubling::even_byte;
    case SaveLane::both:
        break;
    }
    return Doubling::none;
}

// Example: "byte-doubled (data in the odd bytes, 0xFF between), padded with 0xFF to 32768 bytes".
// Data that is second in a pair sits at an odd offset.
std::string describe_layout(const SaveLayout &layout) {
    std::string text = "raw";
    if (layout.doubled) {
        char filler[8];
        std::snprintf(filler, sizeof filler, "0x%02X", layout.filler);
        text = std::string("byte-doubled (data in the ") + (layout.data_second ? "odd" : "even") +
               " bytes, " + filler + " between)";
    }
    if (layout.padded_to)
        text += ", padded with 0xFF to " + std::to_string(layout.padded_to) + " bytes";
    return text;
}

// The cases are tried in order: exact size, then doubled with a 0xFF tail, then raw with a 0xFF
// tail. An exact-size file is raw even when the lane could be doubled. E.g. for 8192 bytes on the
// odd lane, a 16384-byte file with 0xFF in every even byte undoubles to 8192 bytes. A 32768-byte
// file of that plus 0xFF does the same and also records padded_to 32768.
SaveFileReading read_save_file(const uint8_t *data, std::size_t length, std::size_t save_bytes,
                               Doubling doubling) {
    if (save_bytes == 0)
        return refused("the cartridge has no save to write");
    SaveFileReading reading;
    if (length == save_bytes) {
        reading.save = std::vector<uint8_t>(data, data + length);
        return reading;
    }
    const std::size_t doubled_bytes = 2 * save_bytes;
    if (doubling != Doubling::none && length >= doubled_bytes &&
        all_padding(data + doubled_bytes, length - doubled_bytes)) {
        if (const std::optional<SaveLayout> layout = doubled_layout(data, save_bytes, doubling)) {
            reading.layout = *layout;
            // padded_to stays 0 for an exact doubled size, so writing the save back adds no
            // padding.
            reading.layout.padded_to = length > doubled_bytes ? length : 0;
            reading.save = undouble(data, save_bytes, layout->data_second);
            return reading;
        }
    }
    // Gives e.g. "8192 bytes (16384 byte-doubled)" for a single-lane save.
    const std::string sizes =
        std::to_string(save_bytes) + " bytes" +
        (doubling != Doubling::none ? " (" + std::to_string(doubled_bytes) + " byte-doubled)"
                                    : std::string());
    if (length < save_bytes)
        return refused("the file has " + std::to_string(length) +
                       " bytes, not a size that makes a save of " + sizes);
    // Any byte other than 0xFF past the save causes a refusal that gives the offset of the first
    // such byte, rather than dropping it.
    const uint8_t *past =
        std::find_if(data + save_bytes, data + length, [](uint8_t b) { return b != kPadding; });
    if (past != data + length)
        return refused("the file is larger than the save: it has " + std::to_string(length) +
                       " bytes, with data at " + hex(std::size_t(past - data)) +
                       " past the save's " + sizes);
    reading.layout.padded_to = length;
    reading.save = std::vector<uint8_t>(data, data + save_bytes);
    return reading;
}

// With no size to check against, an even-length file that undoubles is taken as doubled and
// anything else stays raw. Padding is never recognized here, and with no doubling the file always
// stays raw.
SaveFileReading read_save_file_of_any_size(const uint8_t *data, std::size_t length,
                                           Doubling doubling) {
    if (length == 0)
        return refused("the file is empty");
    SaveFileReading reading;
    const bool uniform = std::all_of(data, data + length, [&](uint8_t b) { return b == data[0]; });
    // A file of one byte value reads the same either way; it stays as it is.
    if (length % 2 == 0 && !uniform) {
        if (const std::optional<SaveLayout> layout = doubled_layout(data, length / 2, doubling)) {
            reading.layout = *layout;
            reading.save = undouble(data, length / 2, layout->data_second);
            return reading;
        }
    }
    reading.save = std::vector<uint8_t>(data, data + length);
    return reading;
}

// The data byte goes second in each pair for the odd lane and first for the even lane, with the
// layout's filler in the other byte. A padded_to of 0 leaves the length as built, and a padded_to
// below the built length throws.
std::vector<uint8_t> write_save_file(const std::vector<uint8_t> &save, const SaveLayout &layout,
                                     Doubling doubling) {
    std::vector<uint8_t> file;
    if (layout.doubled) {
        if (doubling == Doubling::none)
            throw std::invalid_argument(
                "this save fills both bytes of every word and cannot be byte-doubled");
        const bool data_second = doubling == Doubling::odd_byte;
        file.reserve(2 * save.size());
        for (const uint8_t byte : save) {
            file.push_back(data_second ? layout.filler : byte);
            file.push_back(data_second ? byte : layout.filler);
        }
    } else {
        file = save;
    }
    if (layout.padded_to) {
        if (layout.padded_to < file.size())
            throw std::invalid_argument("cannot pad " + std::to_string(file.size()) + " bytes to " +
                                        std::to_string(layout.padded_to));
        file.resize(layout.padded_to, kPadding);
    }
    return file;
}

} // namespace saves
