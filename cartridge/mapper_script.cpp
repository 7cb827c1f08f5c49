/*
 * Maps an MMC TYPE value to its script in the mapper folder beside the program, and checks that
 * the file exists before a dump runs it.
 */
#include "mapper_script.h"

#include "operation_reporter.h"

#include <QFile>

namespace {

const char *script_file_name(int mmcType) {
    // Any other value, negative ones included, falls to homebrew.nut.
    switch (mmcType) {
    case mapper_normal:
        return "normal.nut";
    case mapper_ssf2:
        return "ssf2.nut";
    default:
        return "homebrew.nut";
    }
}

} // namespace

QString MapperScript::path(int mmcType) {
    return QCoreApplication::applicationDirPath() + tr("/mapper/") + tr(script_file_name(mmcType));
}

bool MapperScript::present(const QString &path, OperationReporter &out) {
    if (QFile::exists(path))
        return true;
    out.report_line(tr("Not exists script file :"));
    out.report_line(path);
    out.report_rule();
    return false;
}
