// The "Update" page: one button that starts the dumper's firmware update, the console that shows
// its lines and a progress bar.
#pragma once

#include "operation_page.h"

#include <memory>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class OperationThread;

class FirmwareUpdateTab : public OperationPage {
    Q_OBJECT

  public:
    explicit FirmwareUpdateTab(QWidget *parent = nullptr);
    ~FirmwareUpdateTab() override;

  public slots:
    void push_update();
    void setEnabledButtons(bool stan) override;

  private:
    QPushButton *updateButton;
    QVBoxLayout *buttonBox;
    QVBoxLayout *consoleBox;
    QHBoxLayout *progressBox;
    QVBoxLayout *pageLayout;
    // No parent: the page owns it, and its destructor waits for a running update to end.
    std::unique_ptr<OperationThread> thread;
};
