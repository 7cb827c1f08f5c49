// Which save the simulator builds for a cartridge image: what the image's header and the
// save-boards table say, as Info reads them, unless the command line says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cartridge/saves/save_board_table.h"
#include "sim/model/device_model.h"

namespace sim {

// What the command line asks for; each unset part comes from the image.
struct SaveBoardRequest {
    std::optional<saves::SaveKind> kind;
    std::optional<std::size_t> size;
    std::optional<saves::SaveLane> lane;
    std::optional<saves::EepromBoard> board;
    std::optional<saves::EepromChip> chip;
};

// Sets the save of `config` (kind, size, lane, board, chip) for `config.rom`, on a lock-on for
// `config.top_cart`, and returns one line saying what it is and where that came from. Throws
// std::invalid_argument for a request that makes no save: a parallel RAM without a size, a size
// that is not the chip's.
std::string choose_save_board(const SaveBoardRequest &request, const saves::SaveBoardTable &table,
                              ModelConfig &config);

} // namespace sim
