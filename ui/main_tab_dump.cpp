// The dump commands of the MD page: choose the script and the output file, configure the worker
// and launch it. The FLASH and Write RAM commands are not offered.
#include "main_tab.h"

#include "famicom_thread.h"
#include "mapper_script.h"
#include "settings.h"

#include <QFileDialog>

std::function<QString(QWidget *, const QString &, const QString &, const QString &)>
    MainTab::askSaveFileName =
        [](QWidget *parent, const QString &caption, const QString &dir, const QString &filter) {
            return QFileDialog::getSaveFileName(parent, caption, dir, filter);
        };

void MainTab::start_dump(const QString &filter, int operation) {
    const QString scriptPath = MapperScript::path(settings->getMMCType());
    if (!MapperScript::present(scriptPath, *this))
        return;

    const QString fileName =
        askSaveFileName(this, tr("Read ROM to..."), QStringLiteral("."), filter);
    if (fileName.isEmpty())
        return;

    thread->scriptPath = scriptPath;
    thread->targetPath = fileName;
    thread->operation = operation;
    thread->romSize = settings->getRomSize();
    thread->savSize = settings->getSAVSize();
    if (thread->launch())
        setEnabledButtons(false);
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
