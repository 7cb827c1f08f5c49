#include "firmware_update_tab.h"

#include "device_claim.h"
#include "update_thread.h"

#include <QPushButton>

void FirmwareUpdateTab::followUpdateThread() {
    UpdateThread *worker = thread;
    // The dumper is given back when the worker has returned, also when the page is gone by then.
    connect(worker, &QThread::finished, worker, [] { release_device(DeviceUser::update); });
    connect(worker, &QThread::finished, this, [this] { updateFinished(); });
    // The worker outlives its page only while it runs: a page that goes away (at the end of the
    // program, or in tests) takes an idle worker along, and a running one goes when it returns.
    connect(this, &QObject::destroyed, worker, [worker] {
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        if (!worker->isRunning())
            delete worker;
    });
}

void FirmwareUpdateTab::push_update() {
    updateButton->setEnabled(false);
    if (runActive) {
        // The last run has sent its result but not yet returned; a start now would be ignored.
        startWhenFinished = true;
        return;
    }
    startUpdate();
}

void FirmwareUpdateTab::startUpdate() {
    // A dump talks to the dumper through the same link; both at once would garble it.
    if (!claim_device(DeviceUser::update)) {
        info(tr("The dumper is busy with another operation."));
        updateButton->setEnabled(true);
        return;
    }
    runActive = true;
    thread->start(QThread::NormalPriority);
    info(tr("Starting update firmware , pelase wait..."));
}

void FirmwareUpdateTab::updateFinished() {
    runActive = false;
    if (startWhenFinished) {
        startWhenFinished = false;
        startUpdate();
    }
}
