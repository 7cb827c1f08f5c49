/*
 * Builds the MD page: the Settings panel beside a column of command buttons, then the console,
 * then a bottom row with the progress bar and Cancel. Each command button is wired to a push_
 * slot. The worker's progress, log lines and result go to the shared OperationPage slots, and
 * Cancel goes straight to the worker's canceled. setEnabledButtons turns every command button one
 * way and Cancel the other, so either the commands or Cancel is usable. Info runs on the GUI
 * thread and copies what it identified into the settings.
 */
#include "main_tab.h"

#include "console.h"
#include "info_report.h"
#include "operation_thread.h"
#include "settings.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// Settings, console and progress bar come first because the layouts below place them, and the
// inherited slots write to console and progressBar once follow has hooked up the worker.
MainTab::MainTab(QWidget *parent) : OperationPage(parent) {
    settings = new Settings(this);
    console = new Console(this);
    progressBar = new QProgressBar(this);

    // Creation order is also the keyboard focus order of the page.
    cancelButton = new QPushButton(tr("Cancel"), this);
    infoButton = new QPushButton(tr("Info"), this);
    dumpButton = new QPushButton(tr("Dump"), this);
    flashButton = new QPushButton(tr("FLASH"), this);
    readRamButton = new QPushButton(tr("Read RAM"), this);
    writeRamButton = new QPushButton(tr("Write RAM"), this);
    infoButton->setToolTip(tr("Show cartridge information!"));
    dumpButton->setToolTip(tr("Dump ROM from cartridge!"));
    flashButton->setToolTip(tr("Flash ROM to a writeable cartridge!"));
    readRamButton->setToolTip(tr("Read SRAM from cartridge!"));
    writeRamButton->setToolTip(tr("Write SRAM to cartridge!"));

    buttonColumn = new QVBoxLayout;
    buttonColumn->addWidget(infoButton);
    buttonColumn->addWidget(dumpButton);
    buttonColumn->addWidget(flashButton);
    buttonColumn->addWidget(readRamButton);
    buttonColumn->addWidget(writeRamButton);
    topRow = new QHBoxLayout;
    topRow->addWidget(settings);
    topRow->addLayout(buttonColumn);
    consoleRow = new QVBoxLayout;
    consoleRow->addWidget(console);
    bottomRow = new QHBoxLayout;
    bottomRow->addWidget(progressBar);
    bottomRow->addWidget(cancelButton);
    pageLayout = new QVBoxLayout;
    pageLayout->addLayout(topRow);
    pageLayout->addLayout(consoleRow);
    pageLayout->addLayout(bottomRow);
    setLayout(pageLayout);

    connect(infoButton, &QPushButton::clicked, this, &MainTab::push_info);
    connect(dumpButton, &QPushButton::clicked, this, &MainTab::push_read_rom);
    connect(readRamButton, &QPushButton::clicked, this, &MainTab::push_read_ram);
    connect(flashButton, &QPushButton::clicked, this, &MainTab::push_write_flash);
    connect(writeRamButton, &QPushButton::clicked, this, &MainTab::push_write_ram);

    thread = std::make_unique<OperationThread>();
    follow(thread.get());
    // Cancel talks to the worker directly, not through a page slot, so a click reaches a running
    // operation while the page's own commands are disabled.
    connect(cancelButton, &QPushButton::clicked, thread.get(), &OperationThread::canceled);

    progressBar->setMinimum(0);
    progressBar->setMaximum(1);
    progressBar->setValue(0);

    // Starts idle: all five commands are enabled and Cancel is disabled.
    setEnabledButtons(true);

    console->appendLine(tr("Pelko Driver Series for MD 3.0 started."));
    console->appendLine(tr("Not all functions support all dumper device.\r\n"));
    // This extra line, after the one ending in its own break, leaves blank space before the first
    // report.
    console->appendLine(tr("\r\n"));
}

MainTab::~MainTab() = default;

void MainTab::push_info() {
    // InfoReport::run reports through this page as an OperationReporter and returns what it found.
    // Only an identified outcome touches the settings, and each select call ignores a value that
    // has no row in its list.
    const InfoOutcome outcome = InfoReport::run(*this);
    if (outcome.identified()) {
        settings->selectRomSize(outcome.romSize);
        settings->selectMMCType(outcome.mmcType);
        settings->selectSAVSize(outcome.savSize);
    }
}

void MainTab::setEnabledButtons(bool stan) {
    infoButton->setEnabled(stan);
    dumpButton->setEnabled(stan);
    readRamButton->setEnabled(stan);
    flashButton->setEnabled(stan);
    writeRamButton->setEnabled(stan);
    // Cancel is the inverse of the commands: after a launch calls setEnabledButtons(false), Cancel
    // is the only active button until print_error sets the page idle again.
    cancelButton->setEnabled(!stan);
}
