// The mapper types of a dump and the script that each one runs, from the mapper folder beside
// the program.
#pragma once

#include <QCoreApplication>
#include <QString>

class OperationReporter;

// The values of the settings panel's MMC TYPE rows.
enum MapperType : int { mapper_normal = 0, mapper_ssf2 = 1, mapper_homebrew = 2 };

class MapperScript {
    Q_DECLARE_TR_FUNCTIONS(MapperScript)

  public:
    // The script of a mapper type; every type but NORMAL and SSF2 runs HOMEBREW's.
    static QString path(int mmcType);

    // True when the script file exists; otherwise reports it with two lines and the rule.
    static bool present(const QString &path, OperationReporter &out);
};
