// The script that a mapper kind runs, from the mapper folder beside the program or, in an
// installation, from its data folder.
#pragma once

#include <QCoreApplication>
#include <QString>

class OperationReporter;

class MapperScript {
    Q_DECLARE_TR_FUNCTIONS(MapperScript)

  public:
    // The script of the mapper kind of an MMC TYPE value (see mapper_kind).
    static QString path(int mmcType);

    // True when the script file exists; otherwise reports it with two lines and the rule.
    static bool present(const QString &path, OperationReporter &out);
};
