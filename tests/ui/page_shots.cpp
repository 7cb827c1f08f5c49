// Builds the main window as the program does and saves one picture of each page, so the pages
// can be looked at without clicking through them. Usage: page_shots <folder>
#include "tab_dialog.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTextStream>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("fusion"));
    if (argc < 2) {
        QTextStream(stderr) << "usage: page_shots <folder>\n";
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));

    TabDialog dialog;
    dialog.setWindowFlags(Qt::Window);
    dialog.show();
    QTabWidget *tabs = dialog.findChild<QTabWidget *>();
    for (int index = 0; index < tabs->count(); ++index) {
        tabs->setCurrentIndex(index);
        QApplication::processEvents();
        const QString file = folder.filePath(tabs->tabText(index).toLower() + ".png");
        if (!dialog.grab().save(file)) {
            QTextStream(stderr) << "cannot write " << file << "\n";
            return 1;
        }
        QTextStream(stdout) << file << "\n";
    }
    return 0;
}
