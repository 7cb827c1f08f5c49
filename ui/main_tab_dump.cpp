// The dump commands of the MD page: choose the script and the output file, configure the worker
// and launch it. The FLASH and Write RAM commands are not offered.
#include "main_tab.h"

#include "dump_operation.h"
#include "mapper_script.h"
#include "operation_thread.h"
#include "settings.h"

#include <QFileDialog>

#include <memory>

// By default the platform save-file dialog answers. A test can replace this function to return a
// fixed path, and an empty string stands for a canceled dialog.
std::function<QString(QWidget *, const QString &, const QString &, const QString &)>
    MainTab::askSaveFileName =
        [](QWidget *parent, const QString &caption, const QString &dir, const QString &filter) {
            return QFileDialog::getSaveFileName(parent, caption, dir, filter);
        };

void MainTab::start_dump(const QString &filter, int operation) {
    const int mmcType = settings->getMMCType();
    const QString scriptPath = MapperScript::path(mmcType);
    // When the script for the chosen mapper type is not present, the dump stops before any file
    // dialog opens.
    if (!MapperScript::present(scriptPath, *this))
        return;

    const QString fileName =
        askSaveFileName(this, tr("Read ROM to..."), QStringLiteral("."), filter);
    // An empty name means the user canceled, so nothing is launched and the buttons stay as they
    // were.
    if (fileName.isEmpty())
        return;

    DumpRequest request;
    request.operation = operation;
    request.scriptPath = scriptPath;
    request.targetPath = fileName;
    request.romSize = settings->getRomSize();
    request.savSize = settings->getSAVSize();
    request.readTwice = settings->getReadTwice();
    request.mmcType = mmcType;
    // The page goes busy only when the worker accepted the operation, so a refused launch leaves
    // every command usable.
    if (thread->launch(std::make_unique<DumpOperation>(request)))
        setEnabledButtons(false);
}

void MainTab::push_read_rom() {
    start_dump(tr("MD Rom (*.md)"), op_read_rom);
}

void MainTab::push_read_ram() {
    start_dump(tr("MD Save (*.srm)"), op_read_ram);
}

// FLASH and Write RAM only print a console line and start nothing.
void MainTab::push_write_flash() {
    info(tr("Not enabled in this client"));
}

void MainTab::push_write_ram() {
    info(tr("Not enabled in this client"));
}
