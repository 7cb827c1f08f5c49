/*
 * Builds the Update page, which stacks a button, the console and the progress bar, and connects
 * the worker's lines, progress and result to the shared page slots. Pressing the button hands a
 * new FirmwareUpdate to the worker. The button stays off until the worker's result reaches
 * print_error, which calls setEnabledButtons(true).
 */
#include "firmware_update_tab.h"

#include "console.h"
#include "firmware_update.h"
#include "operation_thread.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

FirmwareUpdateTab::FirmwareUpdateTab(QWidget *parent) : OperationPage(parent) {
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

    thread = std::make_unique<OperationThread>();
    follow(thread.get());

    progressBar->setMinimum(0);
    // A range of 0..1 at value 0 shows an empty bar, the same state print_error restores after
    // each run.
    progressBar->setMaximum(1);
    progressBar->setValue(0);

    console->appendLine(tr("First turn off anti-virus software."));
    console->appendLine(tr("Next press \"Update Firmware\" to update firmware."));
    // This line only adds blank space between the instructions and the first report.
    console->appendLine(tr("\r\n"));
}

FirmwareUpdateTab::~FirmwareUpdateTab() = default;

void FirmwareUpdateTab::push_update() {
    // The button goes off before the launch so that a second click cannot start another update. If
    // launch refuses the operation, the button comes back at once.
    updateButton->setEnabled(false);
    if (!thread->launch(std::make_unique<FirmwareUpdate>()))
        updateButton->setEnabled(true);
}

void FirmwareUpdateTab::setEnabledButtons(bool stan) {
    updateButton->setEnabled(stan);
}
