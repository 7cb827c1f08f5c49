#include "tab_dialog.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("fusion"));
    QApplication::setOrganizationName(QStringLiteral("Dummy Project"));
    QApplication::setApplicationName(QStringLiteral("Dummy name"));

    TabDialog dialog;
    dialog.setWindowFlags(Qt::Window);
    dialog.show();
    return app.exec();
}
