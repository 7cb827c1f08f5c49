// The "Update" page: one button that starts the dumper's firmware update, the console that shows
// its lines and a progress bar.
#pragma once

#include <QWidget>

class Console;
class QHBoxLayout;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class UpdateThread;

class FirmwareUpdateTab : public QWidget {
    Q_OBJECT

  public:
    explicit FirmwareUpdateTab(QWidget *parent = nullptr);

  public slots:
    void push_update();
    void info(QString text);
    void setEnabledButtons(bool stan);
    void setProgress(int ile, int max);
    void print_error(int err);

  private:
    Console *console;
    QProgressBar *progressBar;
    QPushButton *updateButton;
    QVBoxLayout *buttonBox;
    QVBoxLayout *consoleBox;
    QHBoxLayout *progressBox;
    QVBoxLayout *pageLayout;
    UpdateThread *thread;
    // From the start of a run until its thread has finished and given the dumper back.
    bool runActive = false;
    // A press that came while the last run was still returning; it starts once that run ended.
    bool startWhenFinished = false;

    void followUpdateThread();
    void startUpdate();
    void updateFinished();
};
