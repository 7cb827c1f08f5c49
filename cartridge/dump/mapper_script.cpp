/*
 * Finds the script for a mapper kind, under /mapper/, and checks that the file exists, writing a
 * missing path to the reporter.
 */
#include "mapper_script.h"

#include "mapper_kinds.h"
#include "mapper_script_path.h"
#include "operation_reporter.h"

#include <QFile>

QString MapperScript::path(int mmcType) {
    // The kind's script name goes through tr like the folder part, so a translation could change
    // the file name looked up.
    return mapper_script_path(QCoreApplication::applicationDirPath(),
                              tr("/mapper/") + tr(mapper_kind(mmcType).script));
}

bool MapperScript::present(const QString &path, OperationReporter &out) {
    if (QFile::exists(path))
        return true;
    out.report_line(tr("Not exists script file :"));
    out.report_line(path);
    out.report_rule();
    return false;
}
