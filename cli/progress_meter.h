// How far an operation is, for a terminal: a bar redrawn in place on a terminal, or a plain
// line now and then when stderr goes to a file or a pipe. Dumps count bytes, the firmware
// update counts steps.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <cstdio>

enum class ProgressUnit { bytes, steps };

// One redraw of the bar: "[#####-----]  50%  512 KiB / 1.0 MiB  256 KiB/s  0:02 left". The
// speed and the time left are left out while `per_second` is not known (0), the time left
// once all is done.
QString progress_bar_text(int64_t done, int64_t total, double per_second, ProgressUnit unit);

// The plain line for a file or a pipe: "Progress: 50% (524288 of 1048576 bytes)".
QString progress_line_text(int64_t done, int64_t total, ProgressUnit unit);

class ProgressMeter {
  public:
    // Draws on `stream`; a bar when it is a terminal.
    ProgressMeter(std::FILE *stream, ProgressUnit unit);

    void update(int64_t done, int64_t total);
    // Takes the bar off the terminal line, so that a line can be printed, and puts it back
    // below that line. A full bar is left in place and ended.
    void clear();
    void restore();
    // Ends the bar for good: a full one stays on its line, one that stopped short is erased.
    void finish();

  private:
    void draw(int64_t done, int64_t total);

    std::FILE *stream;
    ProgressUnit unit;
    bool terminal;
    bool shown = false;
    QElapsedTimer clock;
    qint64 lastDraw = -1;
    int lastPercent = -1;
    int64_t lastDone = 0;
    int64_t lastTotal = 0;
    // Where the bar's clock started, and when (in seconds on it) `lastDone` was reached.
    int64_t firstDone = 0;
    double lastChange = 0;
};
