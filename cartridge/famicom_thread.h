// The cartridge worker: finds the dumper, lets the mapper script fill the dump buffer and writes
// the buffer to the chosen file. It reports lines, progress and the result through signals and
// never touches a widget. One object, made by the main tab, serves every dump.
#pragma once

#include "script_worker.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>

class FamicomThread : public QThread, public ScriptWorker {
    Q_OBJECT

  public:
    FamicomThread();

    // Raised by canceled() from the GUI thread while run() reads it on the worker thread.
    std::atomic<int> cancelFlag{0};
    QString targetPath;
    QString scriptPath;
    int operation = op_read_rom;
    int romSize = 0;
    int savSize = 0;
    int bytesRead = 0;
    int bufferSize = 0;
    uint8_t *dumpBuffer = nullptr;

    int dump_operation() const override;
    QString dump_script_path() const override;
    int dump_rom_size() const override;
    int dump_sav_size() const override;
    uint8_t *dump_buffer() override;
    int dump_buffer_size() const override;
    int fill_position() const override;
    void set_fill_position(int position) override;
    bool cancel_requested() const override;
    void report_log(const QString &text) override;
    void report_progress(int ile, int max) override;

  signals:
    void log(QString text);
    void set_progress(int ile, int max);
    void error(int err);

  public slots:
    void canceled();

  protected:
    void run() override;

  private:
    void finish(int err);
};
