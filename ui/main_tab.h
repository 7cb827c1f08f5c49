// The "MD" page: settings, operation buttons, console, progress bar and Cancel. The page's
// reporting slots are where the cartridge worker's lines, progress and result arrive.
#pragma once

#include <QWidget>

#include <functional>

class Console;
class FamicomThread;
class QHBoxLayout;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class Settings;

class MainTab : public QWidget {
    Q_OBJECT

  public:
    explicit MainTab(QWidget *parent = nullptr);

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
    void info(QString text);
    void setProgress(int ile, int max);
    void setEnabledButtons(bool stan);
    void print_error(int err);

  private:
    void start_dump(const QString &filter, int operation);

    Settings *settings;
    Console *console;
    QProgressBar *progressBar;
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
    FamicomThread *thread;
};
