// drives: the drive letters as the device link sees them, and which drive is the dumper.
#include "commands.h"
#include "plain_text.h"

#include "drive_survey.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

QString tr(const char *text) {
    return QCoreApplication::translate("DrivesCommand", text);
}

// The line goes through `without_controls`, then UTF-8, and gets a newline; header, rows and
// closing lines all pass through here.
void print_line(const QString &line) {
    std::printf("%s\n", without_controls(line).toUtf8().constData());
}

// What the drive is to the dumper's operations: its marks and the identity it shows.
QString role_of(const SurveyedDrive &drive) {
    // A drive that shows no identity leaves the Dumper column empty.
    if (!drive.identity)
        return QString();
    QStringList marks;
    if (drive.dumper)
        marks << tr("dumper");
    if (drive.bootloader)
        marks << tr("bootloader");
    if (drive.update)
        marks << tr("update");
    // With no mark the text reads "identity (X)"; a drive marked dumper and update reads
    // "dumper,update (X)".
    return (marks.isEmpty() ? tr("identity") : marks.join(QLatin1Char(','))) +
           QStringLiteral(" (") + *drive.identity + QLatin1Char(')');
}

} // namespace

int run_drives(const CommandLine &) {
    const DriveSurvey survey = survey_drives();

    // A negative width in `QString::arg` left-aligns and pads to that many characters, so the rows
    // line up under the header. A longer value is not cut, and it pushes the later columns along.
    print_line(QStringLiteral("%1  %2  %3  %4  %5")
                   .arg(tr("Drive"), -5)
                   .arg(tr("Type"), -9)
                   .arg(tr("Label"), -16)
                   .arg(tr("Dumper"), -34)
                   .arg(tr("Mount point")));
    for (const SurveyedDrive &drive : survey.drives)
        print_line(QStringLiteral("%1  %2  %3  %4  %5")
                       .arg(QStringLiteral("%1:").arg(QLatin1Char(drive.letter)), -5)
                       .arg(drive.removable ? tr("removable") : tr("fixed"), -9)
                       .arg(drive.label, -16)
                       .arg(role_of(drive), -34)
                       .arg(drive.mountPoint));

    if (survey.dumperLetter)
        print_line(tr("The dumper is %1: (label %2, firmware %3).")
                       .arg(QLatin1Char(*survey.dumperLetter))
                       .arg(survey.dumperLabel, survey.dumperFirmware));
    else
        print_line(tr("No dumper was found."));
    // Printed only when the update drive differs from the dumper drive. This includes the case
    // with no dumper found but an update drive present, since an empty optional compares unequal
    // to a letter.
    if (survey.updateLetter && survey.updateLetter != survey.dumperLetter)
        print_line(
            tr("A firmware update would talk to %1:.").arg(QLatin1Char(*survey.updateLetter)));
    // Finding no dumper is reported by the line above, not by the exit status.
    return exit_success;
}
