// Prints, for each script name given, the path at which the dump commands of a program in this
// program's folder find that mapper script. The package test runs it from the bin/ folder of
// the unpacked package.
#include "mapper_script_path.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    for (int i = 1; i < argc; ++i)
        out << mapper_script_path(QCoreApplication::applicationDirPath(),
                                  QStringLiteral("/mapper/") + QString::fromLocal8Bit(argv[i]))
            << '\n';
    return 0;
}
