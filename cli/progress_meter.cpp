#include "progress_meter.h"

#include <unistd.h>

namespace {

constexpr int bar_width = 30;
// Redraws at most this often, so that a fast dump does not spend its time on the terminal.
constexpr qint64 redraw_interval_ms = 100;
// Below this, the speed says nothing yet.
constexpr double least_seconds_for_speed = 0.5;

QString amount(int64_t bytes) {
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KiB").arg(double(bytes) / 1024, 0, 'f', bytes < 10240 ? 1 : 0);
    return QStringLiteral("%1 MiB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

QString duration(double seconds) {
    const auto whole = static_cast<int64_t>(seconds + 0.5);
    if (whole >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(whole / 3600)
            .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(whole % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

int percent_of(int64_t done, int64_t total) {
    return total > 0 ? static_cast<int>(done * 100 / total) : 0;
}

} // namespace

QString progress_bar_text(int64_t done, int64_t total, double per_second, ProgressUnit unit) {
    const int64_t filled = total > 0 ? done * bar_width / total : 0;
    QString text = QLatin1Char('[') + QString(int(filled), QLatin1Char('#')) +
                   QString(bar_width - int(filled), QLatin1Char('-')) + QLatin1Char(']');
    text += QStringLiteral(" %1%").arg(percent_of(done, total), 3);
    if (unit == ProgressUnit::bytes)
        text += QStringLiteral("  %1 / %2").arg(amount(done), amount(total));
    else
        text += QStringLiteral("  %1 / %2").arg(done).arg(total);
    if (per_second > 0) {
        if (unit == ProgressUnit::bytes)
            text += QStringLiteral("  %1/s").arg(amount(static_cast<int64_t>(per_second)));
        if (done < total)
            text += QStringLiteral("  %1 left").arg(duration(double(total - done) / per_second));
    }
    return text;
}

QString progress_line_text(int64_t done, int64_t total, ProgressUnit unit) {
    return QStringLiteral("Progress: %1% (%2 of %3 %4)")
        .arg(percent_of(done, total))
        .arg(done)
        .arg(total)
        .arg(unit == ProgressUnit::bytes ? QStringLiteral("bytes") : QStringLiteral("steps"));
}

ProgressMeter::ProgressMeter(std::FILE *stream, ProgressUnit unit)
    : stream(stream), unit(unit), terminal(isatty(fileno(stream)) == 1) {
    clock.start();
}

void ProgressMeter::update(int64_t done, int64_t total) {
    // The closing step of every operation, (1, 1), is no amount: it only ends the bar. Nor is
    // a bar that is full from its first step: it only says that something ended.
    if (total <= 1 || (total != lastTotal && done >= total)) {
        finish();
        return;
    }
    if (lastTotal != total) {
        clock.restart();
        firstDone = done;
    }
    if (done != lastDone || lastTotal != total)
        lastChange = double(clock.elapsed()) / 1000;
    lastDone = done;
    lastTotal = total;
    const int percent = percent_of(done, total);
    if (terminal) {
        const qint64 now = clock.elapsed();
        if (done < total && lastDraw >= 0 && now - lastDraw < redraw_interval_ms)
            return;
        lastDraw = now;
        draw(done, total);
    } else if (percent / 10 != lastPercent / 10 || lastPercent < 0) {
        // A file or a pipe gets a line for every tenth, not a line for every read.
        std::fprintf(stream, "%s\n", progress_line_text(done, total, unit).toUtf8().constData());
        std::fflush(stream);
    }
    lastPercent = percent;
}

void ProgressMeter::draw(int64_t done, int64_t total) {
    // The speed as of the last step, so that a bar drawn again between steps says the same.
    const double per_second =
        lastChange >= least_seconds_for_speed ? double(done - firstDone) / lastChange : 0;
    std::fprintf(stream, "\r\033[K%s",
                 progress_bar_text(done, total, per_second, unit).toUtf8().constData());
    std::fflush(stream);
    shown = true;
}

void ProgressMeter::clear() {
    if (!shown)
        return;
    // A full bar stays on the screen above the lines that follow it.
    if (lastDone >= lastTotal) {
        finish();
        return;
    }
    std::fputs("\r\033[K", stream);
    std::fflush(stream);
    shown = false;
}

void ProgressMeter::restore() {
    if (terminal && !shown && lastTotal > 1)
        draw(lastDone, lastTotal);
}

void ProgressMeter::finish() {
    // A full bar stays as the last word on the amount; one that stopped short goes away, as
    // the lines before it say why.
    if (shown) {
        std::fputs(lastDone >= lastTotal ? "\n" : "\r\033[K", stream);
        std::fflush(stream);
    }
    shown = false;
    lastDraw = -1;
    lastPercent = -1;
    lastTotal = 0;
}
