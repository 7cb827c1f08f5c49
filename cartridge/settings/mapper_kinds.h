// The kinds of mapper a dump runs with, in one table: each is a row of the settings panel's MMC
// TYPE list, an option value of the command-line tool, and a script in the mapper folder with
// the entry functions of a ROM dump and a save dump. A new kind is a row here and its script in
// mapper/.
#pragma once

#include <cstddef>
#include <cstring>

struct MapperKind {
    int value;             // the MMC TYPE value that the settings panel stores
    const char *label;     // the MMC TYPE row's text
    const char *name;      // as the command-line tool writes it
    const char *script;    // the file in the mapper folder
    const char *romEntry;  // the script's function that a ROM dump calls
    const char *saveEntry; // the script's function that a save dump calls
};

inline constexpr MapperKind mapper_kinds[] = {
    {0, "NORMAL", "normal", "normal.nut", "cpu_dump", "save_dump"},
    {1, "SSF2", "ssf2", "ssf2.nut", "cpu_dump", "save_dump"},
    {2, "HOMEBREW", "homebrew", "homebrew.nut", "cpu_dump", "save_dump"},
};

// The kinds that Info picks for a cartridge: one for a ROM that the bus shows whole, one for a
// ROM that needs bank switching.
inline constexpr const MapperKind &linear_mapper = mapper_kinds[0];
inline constexpr const MapperKind &banked_mapper = mapper_kinds[1];

// The kind of an MMC TYPE value. A value that no row has runs the last row's script, as every
// MMC TYPE value past SSF2 always has.
constexpr const MapperKind &mapper_kind(int value) {
    for (const MapperKind &kind : mapper_kinds)
        if (kind.value == value)
            return kind;
    return mapper_kinds[std::size(mapper_kinds) - 1];
}

// The kind the command-line tool names `name`; null for none.
inline const MapperKind *mapper_kind_named(const char *name) {
    for (const MapperKind &kind : mapper_kinds)
        if (std::strcmp(kind.name, name) == 0)
            return &kind;
    return nullptr;
}
