#include "main_tab.h"

#include "console.h"
#include "famicom_thread.h"
#include "settings.h"

#include "device_claim.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

MainTab::MainTab(QWidget *parent) : QWidget(parent) {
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

    thread = new FamicomThread;
    connect(thread, &FamicomThread::set_progress, this, &MainTab::setProgress);
    connect(thread, &FamicomThread::error, this, &MainTab::print_error);
    connect(thread, &FamicomThread::log, this, &MainTab::info);
    connect(cancelButton, &QPushButton::clicked, thread, &FamicomThread::canceled);
    // Given back on the worker thread as the run ends, before a new dump can wait for it.
    connect(
        thread, &QThread::finished, thread, [] { release_device(DeviceUser::dump); },
        Qt::DirectConnection);

    progressBar->setMinimum(0);
    progressBar->setMaximum(1);
    progressBar->setValue(0);

    setEnabledButtons(true);

    console->appendLine(tr("Pelko Driver Series for MD 3.0 started."));
    console->appendLine(tr("Not all functions support all dumper device.\r\n"));
    console->appendLine(tr("\r\n"));
}

void MainTab::info(QString text) {
    console->appendLine(text);
}

void MainTab::setProgress(int ile, int max) {
    progressBar->setMinimum(0);
    progressBar->setMaximum(max);
    progressBar->setValue(ile);
}

void MainTab::setEnabledButtons(bool stan) {
    infoButton->setEnabled(stan);
    dumpButton->setEnabled(stan);
    readRamButton->setEnabled(stan);
    flashButton->setEnabled(stan);
    writeRamButton->setEnabled(stan);
    cancelButton->setEnabled(!stan);
}

void MainTab::print_error(int err) {
    if (err == 0)
        console->appendLine(tr(">Operation failure."));
    else if (err == 1)
        console->appendLine(tr(">Success!"));
    console->appendLine(QStringLiteral("<hr><br>"));
    setProgress(0, 1);
    setEnabledButtons(true);
}
