// The rows of the settings panel's four choice lists and their labels. They live with the
// cartridge operations, which preselect rows for an identified cartridge.
#pragma once

#include "mapper_kinds.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct SettingItem {
    int32_t index;
    int32_t value;
    char text[16];
};

inline constexpr char mmc_type_label[] = "MMC TYPE:";
inline constexpr char rom_size_label[] = "ROM SIZE:";
inline constexpr char ram_type_label[] = "RAM TYPE:";
inline constexpr char ram_size_label[] = "RAM SIZE:";

namespace detail {
constexpr std::array<SettingItem, std::size(mapper_kinds)> mmc_type_rows() {
    std::array<SettingItem, std::size(mapper_kinds)> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].index = static_cast<int32_t>(i);
        rows[i].value = mapper_kinds[i].value;
        for (std::size_t c = 0; c + 1 < sizeof rows[i].text && mapper_kinds[i].label[c]; ++c)
            rows[i].text[c] = mapper_kinds[i].label[c];
    }
    return rows;
}
} // namespace detail

// One row per mapper kind; the value selects the mapper script.
inline constexpr std::array<SettingItem, std::size(mapper_kinds)> mmc_type_items =
    detail::mmc_type_rows();

// The value is the ROM size in bytes, 131072 bytes per megabit.
inline constexpr SettingItem rom_size_items[] = {
    {0, 131072, "1 Mbit"},    {1, 262144, "2 Mbit"},    {2, 393216, "3 Mbit"},
    {3, 524288, "4 Mbit"},    {4, 655360, "5 Mbit"},    {5, 786432, "6 Mbit"},
    {6, 1048576, "8 Mbit"},   {7, 1310720, "10 Mbit"},  {8, 1572864, "12 Mbit"},
    {9, 2097152, "16 Mbit"},  {10, 2621440, "20 Mbit"}, {11, 3145728, "24 Mbit"},
    {12, 4194304, "32 Mbit"}, {13, 5242880, "40 Mbit"},
};

inline constexpr SettingItem ram_type_items[] = {
    {0, 0, "SRAM"},
    {1, 1, "EEP"},
};

// The value is the save size in bytes, 1024 bytes per K.
inline constexpr SettingItem ram_size_items[] = {
    {0, 16384, "16 K"},
    {1, 32768, "32 K"},
    {2, 65536, "64 K"},
    {3, 131072, "128 K"},
};
