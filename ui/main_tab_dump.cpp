#include "main_tab.h"

#include "console.h"
#include "famicom_thread.h"
#include "mapper_script_path.h"
#include "settings.h"

#include "device_claim.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>

std::function<QString(QWidget *, const QString &, const QString &, const QString &)>
    MainTab::askSaveFileName =
        [](QWidget *parent, const QString &caption, const QString &dir, const QString &filter) {
            return QFileDialog::getSaveFileName(parent, caption, dir, filter);
        };

namespace {

const char *script_file_name(int mmcType) {
    switch (mmcType) {
    case 0:
        return "normal.nut";
    case 1:
        return "ssf2.nut";
    default:
        return "homebrew.nut";
    }
}

} // namespace

void MainTab::start_dump(const QString &filter, int operation) {
    const QString scriptPath =
        mapper_script_path(QCoreApplication::applicationDirPath(),
                           tr("/mapper/") + tr(script_file_name(settings->getMMCType())));
    if (!QFile::exists(scriptPath)) {
        info(tr("Not exists script file :"));
        info(scriptPath);
        console->appendLine(QStringLiteral("<hr><br>"));
        return;
    }

    const QString fileName =
        askSaveFileName(this, tr("Read ROM to..."), QStringLiteral("."), filter);
    if (fileName.isEmpty())
        return;

    // The previous dump has reported its result; let its thread end so that start() is not
    // ignored and its claim on the dumper is given back.
    thread->wait();
    if (!claim_device(DeviceUser::dump)) {
        info(tr("The dumper is busy with a firmware update; try again when it has finished."));
        return;
    }

    thread->scriptPath = scriptPath;
    thread->targetPath = fileName;
    thread->operation = operation;
    thread->romSize = settings->getRomSize();
    thread->savSize = settings->getSAVSize();
    setEnabledButtons(false);
    thread->start(QThread::NormalPriority);
    info(tr("Reading data from ROM to file:") + QStringLiteral("\n") + fileName);
}

void MainTab::push_read_rom() {
    start_dump(tr("MD Rom (*.md)"), FamicomThread::op_read_rom);
}

void MainTab::push_read_ram() {
    start_dump(tr("MD Save (*.srm)"), FamicomThread::op_read_ram);
}

void MainTab::push_write_flash() {
    info(tr("Not enabled in this client"));
}

void MainTab::push_write_ram() {
    info(tr("Not enabled in this client"));
}
