// The Info report: which dumper is attached and which cartridge is in it. It reads the
// cartridge's first 8192 bytes, names the cartridge from the catalogue or from its own header,
// reports the console lines and hands back what it learnt, with the ROM size, mapper type and
// save size that a following dump should use.
#pragma once

#include "catalogue.h"
#include "identification.h"

#include <QCoreApplication>
#include <QString>

class OperationReporter;

struct InfoOutcome {
    // How far the report came.
    enum class Stage {
        dumper_busy,     // a firmware update holds the dumper
        no_dumper,       // no dumper drive found
        bus_init_failed, // the bus-init command could not be sent
        read_failed,     // the first 8192 bytes could not be read
        not_identified,  // neither the catalogue nor a header names the cartridge
        identified,      // by the catalogue or by the cartridge header
    };
    Stage stage = Stage::no_dumper;

    // From the dumper, once it was found.
    QString volumeLabel;
    QString firmwareIdentity;

    // What the first 8192 bytes told, once they were read: where the name came from, the
    // catalogue row or the header, and what is known of the ROM and the save RAM.
    CartridgeIdentification identification;
    // The catalogue row, when the catalogue names the cartridge.
    CartridgeInfo cartridge;
    // The settings to preselect when identified: the ROM SIZE value (for a catalogue match its
    // size, which the panel ignores when no row has it; from a header the smallest row that
    // holds the ROM, 0 for none), the MMC TYPE value, and the RAM SIZE value (0 for none).
    int romSize = 0;
    int mmcType = 0;
    int savSize = 0;

    bool identified() const { return stage == Stage::identified; }
};

class InfoReport {
    Q_DECLARE_TR_FUNCTIONS(InfoReport)

  public:
    // Runs the report to its end on the calling thread. It holds the dumper while it reads.
    static InfoOutcome run(OperationReporter &out);
};
