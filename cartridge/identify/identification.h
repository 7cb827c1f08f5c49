// What Info says about the cartridge in the slot, from its first 8192 bytes: the catalogue row
// when its key matches, else what the cartridge's own header says, else advice. The result is
// the report's console lines and settings preselections in the order they are to be carried
// out, and the facts behind them for callers that want data rather than lines.
#pragma once

#include "cartridge_header.h"
#include "catalogue.h"

#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

// One thing the report does, in order.
struct InfoStep {
    enum class Kind {
        line,            // a console line: `text`
        rule,            // the closing rule, "<hr><br>", appended as it stands
        select_rom_size, // preselect the ROM SIZE row of `value` bytes
        select_mmc_type, // preselect the MMC TYPE row of `value`
        select_sav_size, // preselect the RAM SIZE row of `value` bytes
    };
    Kind kind;
    QString text;
    int value = 0;
};

enum class CartridgeSource {
    catalogue, // the key of the first 8192 bytes is in the game catalogue
    header,    // not in the catalogue, but the cartridge header is valid
    unknown,   // neither
    blank,     // the first 8192 bytes all read 0xFF or all 0x00: no cartridge, or not seated
};

struct CartridgeIdentification {
    CartridgeSource source = CartridgeSource::unknown;
    CartridgeInfo catalogue; // filled for a catalogue match
    CartridgeHeader header;  // what the header says, whatever the source
    // What is known of the cartridge: the ROM size in bytes, the MMC TYPE value and the save
    // size in bytes (as a save dump reads it); 0 and -1 when not known.
    int32_t rom_size = 0;
    int mmc_type = -1;
    uint32_t save_size = 0;
    std::vector<InfoStep> steps;
};

class CartridgeIdentifier {
    Q_DECLARE_TR_FUNCTIONS(CartridgeIdentifier)

  public:
    // `head` holds the cartridge's first `length` bytes; the catalogue needs 8192 of them.
    static CartridgeIdentification identify(const uint8_t *head, std::size_t length);

  private:
    static void from_catalogue(CartridgeIdentification &result);
    static void from_header(CartridgeIdentification &result);
    static QString regions_text(const CartridgeHeader &header);
    static QString save_ram_text(const SaveRamField &save);
    static void advice(CartridgeIdentification &result, const uint8_t *head, std::size_t length);
};
