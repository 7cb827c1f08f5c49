// The "MD" page: settings, operation buttons, console, progress bar and Cancel. Its commands are
// thin calls into the cartridge operations; the dumps run on the page's worker.
#pragma once

#include "operation_page.h"

#include <functional>
#include <memory>

class OperationThread;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class Settings;

class MainTab : public OperationPage {
    Q_OBJECT

  public:
    explicit MainTab(QWidget *parent = nullptr);
    ~MainTab() override;

    // Asks for the output file of a dump (parent, caption, start folder, filter); the save-file
    // dialog unless a test puts its own answer here.
    static std::function<QString(QWidget *, const QString &, const QString &, const QString &)>
        askSaveFileName;

  public slots:
    void push_info();
    void push_read_rom();
    void push_read_ram();
    void push_write_flash();
    void push_write_ram();
    void setEnabledButtons(bool stan) override;

  private:
    void start_dump(const QString &filter, int operation);

    Settings *settings;
    QPushButton *cancelButton;
    QPushButton *infoButton;
    QPushButton *dumpButton;
    QPushButton *readRamButton;
    QPushButton *flashButton;
    QPushButton *writeRamButton;
    QVBoxLayout *buttonColumn;
    QHBoxLayout *topRow;
    QVBoxLayout *consoleRow;
    QHBoxLayout *bottomRow;
    QVBoxLayout *pageLayout;
    // No parent: the page owns it, and its destructor stops a running dump and waits for it.
    std::unique_ptr<OperationThread> thread;
};
