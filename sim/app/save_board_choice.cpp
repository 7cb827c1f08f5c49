/*
 * Works out which save the simulator models for a cartridge image and writes it into the
 * ModelConfig. It reads the header fields of the ROM, or of the top cartridge when a lock-on ROM
 * is loaded, and matches them against the save-boards table. Each field the request sets then
 * overrides that match. chosen_kind settles the kind first; the branches then fill lane, size and
 * address range for parallel RAM, or board and chip for EEPROM, and refuse a size when there is no
 * save.
 */
#include "sim/app/save_board_choice.h"

#include <stdexcept>

#include "cartridge/saves/save_facts.h"
#include "cartridge/saves/save_header_fields.h"

namespace sim {
namespace {

// SRAM and FRAM are the two kinds that take a byte lane and a free byte size, unlike EEPROM, whose
// size follows from its chip.
bool parallel(saves::SaveKind kind) {
    return kind == saves::SaveKind::sram || kind == saves::SaveKind::fram;
}

// Precedence: an explicit kind wins. A size or lane means parallel RAM, keeping the image's kind
// if it is already SRAM or FRAM and otherwise SRAM. A board or chip means EEPROM. With nothing
// asked, the image's kind stands; so --save-size alone on an EEPROM cartridge gives SRAM.
saves::SaveKind chosen_kind(const SaveBoardRequest &request, const saves::SaveFacts &facts) {
    if (request.kind)
        return *request.kind;
    if (request.size || request.lane)
        return parallel(facts.kind) ? facts.kind : saves::SaveKind::sram;
    if (request.board || request.chip)
        return saves::SaveKind::eeprom;
    return facts.kind;
}

} // namespace

std::string choose_save_board(const SaveBoardRequest &request, const saves::SaveBoardTable &table,
                              ModelConfig &config) {
    saves::SaveFacts facts;
    // On a lock-on the save is the top cartridge's.
    const std::vector<uint8_t> &image = config.lock_on_rom.empty() ? config.rom : config.top_cart;
    // Without readable header fields, facts keeps its default values and only the request decides.
    if (const auto fields = saves::save_header_fields(image.data(), image.size()))
        facts = saves::match_save(*fields, table);
    // Any single option set makes the returned line credit the options rather than the image.
    const bool asked =
        request.kind || request.size || request.lane || request.board || request.chip;

    saves::SaveFacts chosen;
    chosen.kind = chosen_kind(request, facts);
    if (parallel(chosen.kind)) {
        const bool known = parallel(facts.kind);
        // A parallel RAM needs a byte count, and only a header that declares one can stand in for
        // --save-size.
        if (!request.size && !known)
            throw std::invalid_argument("the cartridge declares no parallel save RAM: give "
                                        "--save-size");
        chosen.lane = request.lane.value_or(known ? facts.lane : saves::SaveLane::odd);
        chosen.bytes = uint32_t(request.size.value_or(facts.bytes));
        // Worked ranges for 8192 bytes: odd lane 0x200001 to 0x203FFF, even lane 0x200000 to
        // 0x203FFF, both lanes 0x200000 to 0x201FFF.
        const uint32_t first = chosen.lane == saves::SaveLane::odd ? 0x200001 : 0x200000;
        chosen.start = first;
        chosen.end = chosen.lane == saves::SaveLane::both ? 0x200000 + chosen.bytes - 1
                                                          : 0x200000 + 2 * chosen.bytes - 1;
        // Only SRAM is marked battery-backed; FRAM is not.
        chosen.battery = chosen.kind == saves::SaveKind::sram;
    } else if (chosen.kind == saves::SaveKind::eeprom) {
        const bool known = facts.kind == saves::SaveKind::eeprom;
        chosen.board = request.board.value_or(known ? facts.board : saves::EepromBoard::sega);
        chosen.chip = request.chip.value_or(known ? facts.chip : saves::EepromChip::x24c01);
        // The chip fixes the size, so a given --save-size can only be checked against it.
        chosen.bytes = saves::chip_facts(chosen.chip).bytes;
        if (request.size && *request.size != chosen.bytes)
            throw std::invalid_argument(std::string("the ") + saves::chip_facts(chosen.chip).name +
                                        " holds " + std::to_string(chosen.bytes) +
                                        " bytes, not --save-size " + std::to_string(*request.size));
    } else if (request.size) {
        throw std::invalid_argument("a cartridge without a save has no --save-size");
    }

    config.save_kind = chosen.kind;
    // No save always means size zero, whatever bytes the facts carried.
    config.save_size = chosen.kind == saves::SaveKind::none ? 0 : chosen.bytes;
    config.save_lane = chosen.lane;
    config.eeprom_board = chosen.board;
    config.eeprom_chip = chosen.chip;
    return saves::describe_save(chosen) + " (from " +
           (asked ? std::string("the options") : saves::describe_source(facts)) + ")";
}

} // namespace sim
