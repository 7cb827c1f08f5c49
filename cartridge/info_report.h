// The Info report: which dumper is attached and which cartridge is in it. It reads the
// cartridge's first 8192 bytes, looks them up in the catalogue, reports the console lines and
// hands back what it learnt, with the ROM size and mapper type that a following dump should use.
#pragma once

#include "catalogue.h"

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
        not_identified,  // no catalogue row matches
        identified,
    };
    Stage stage = Stage::no_dumper;

    // From the dumper, once it was found.
    QString volumeLabel;
    QString firmwareIdentity;

    // The catalogue row, and the settings it preselects, when identified.
    CartridgeInfo cartridge;
    int romSize = 0;
    int mmcType = 0;

    bool identified() const { return stage == Stage::identified; }
};

class InfoReport {
    Q_DECLARE_TR_FUNCTIONS(InfoReport)

  public:
    // Runs the report to its end on the calling thread. It holds the dumper while it reads.
    static InfoOutcome run(OperationReporter &out);
};
