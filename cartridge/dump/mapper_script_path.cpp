/*
 * Chooses which of two places a mapper script path points to: the program's folder first, then the
 * installed data folder.
 */
#include "mapper_script_path.h"

#include "build_settings.h"

#include <QDir>
#include <QFile>

QString mapper_script_path(const QString &programDir, const QString &scriptUnderProgramDir) {
    const QString besideProgram = programDir + scriptUnderProgramDir;
    if (QFile::exists(besideProgram))
        return besideProgram;
    // cleanPath folds any "." or ".." steps that the joined path holds.
    const QString installed = QDir::cleanPath(
        programDir + QStringLiteral("/" ZU_DATA_DIR_FROM_PROGRAM_DIR) + scriptUnderProgramDir);
    if (QFile::exists(installed))
        return installed;
    return besideProgram;
}
