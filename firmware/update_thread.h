// The worker that rewrites the dumper's application firmware with the carried package. It
// touches no widget: its lines, progress and result leave through the three signals.
#pragma once

#include <QString>
#include <QThread>

class UpdateThread : public QThread {
    Q_OBJECT

  public:
    // Blocks the calling thread for the given milliseconds.
    using Wait = void (*)(int milliseconds);

    explicit UpdateThread(QObject *parent = nullptr);

    // Lets tests shorten the reboot countdown and the settling time after an erase.
    void set_wait(Wait replacement);

  signals:
    void log(QString);
    void set_progress(int ile, int max);
    void error(int err);

  protected:
    void run() override;

  private:
    bool run_checks(uint8_t *serial);
    void reboot_to_bootloader();
    bool write_banks();
    void fail(const QString &text);

    Wait pause_for;
};
