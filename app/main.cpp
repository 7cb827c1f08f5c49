/*
 * Starts Qt with the fusion style, the names and the icon set before any window exists, then shows
 * the tab dialog as a top-level window and runs the event loop.
 */
#include "application_icon.h"
#include "tab_dialog.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("fusion"));
    QApplication::setOrganizationName(QStringLiteral("Dummy Project"));
    QApplication::setApplicationName(QStringLiteral("Dummy name"));
    QApplication::setWindowIcon(application_icon());

    TabDialog dialog;
    dialog.setWindowFlags(Qt::Window);
    dialog.show();
    return app.exec();
}
