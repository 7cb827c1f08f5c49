#include "firmware_update_tab.h"

#include "console.h"
#include "update_thread.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

FirmwareUpdateTab::FirmwareUpdateTab(QWidget *parent) : QWidget(parent) {
    console = new Console(this);
    progressBar = new QProgressBar(this);
    updateButton = new QPushButton(tr("Update Firmware"), this);

    buttonBox = new QVBoxLayout;
    buttonBox->addWidget(updateButton);
    consoleBox = new QVBoxLayout;
    consoleBox->addWidget(console);
    progressBox = new QHBoxLayout;
    progressBox->addWidget(progressBar);
    pageLayout = new QVBoxLayout;
    pageLayout->addLayout(buttonBox);
    pageLayout->addLayout(consoleBox);
    pageLayout->addLayout(progressBox);
    setLayout(pageLayout);

    connect(updateButton, &QPushButton::clicked, this, &FirmwareUpdateTab::push_update);

    thread = new UpdateThread;
    connect(thread, &UpdateThread::set_progress, this, &FirmwareUpdateTab::setProgress);
    connect(thread, &UpdateThread::error, this, &FirmwareUpdateTab::print_error);
    connect(thread, &UpdateThread::log, this, &FirmwareUpdateTab::info);
    followUpdateThread();

    progressBar->setMinimum(0);
    progressBar->setMaximum(1);
    progressBar->setValue(0);

    console->appendLine(tr("First turn off anti-virus software."));
    console->appendLine(tr("Next press \"Update Firmware\" to update firmware."));
    console->appendLine(tr("\r\n"));
}

void FirmwareUpdateTab::info(QString text) {
    console->appendLine(text);
}

void FirmwareUpdateTab::setEnabledButtons(bool stan) {
    updateButton->setEnabled(stan);
}

void FirmwareUpdateTab::setProgress(int ile, int max) {
    progressBar->setMinimum(0);
    progressBar->setMaximum(max);
    progressBar->setValue(ile);
}

void FirmwareUpdateTab::print_error(int err) {
    if (err == 0)
        console->appendLine(tr(">Operation failure."));
    else if (err == 1)
        console->appendLine(tr(">Success!"));
    console->appendLine(QStringLiteral("<hr><br>"));
    setProgress(0, 1);
    updateButton->setEnabled(true);
}
