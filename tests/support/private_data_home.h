// Test support: the XDG data folders pointed at a temporary folder of the test's own for the life
// of the object, so that the DAT files a dump report finds are those the test puts there.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

class PrivateDataHome {
  public:
    PrivateDataHome()
        : savedHome(qgetenv("XDG_DATA_HOME")), savedDirs(qgetenv("XDG_DATA_DIRS")),
          hadHome(qEnvironmentVariableIsSet("XDG_DATA_HOME")),
          hadDirs(qEnvironmentVariableIsSet("XDG_DATA_DIRS")) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(home.filePath(QStringLiteral("none"))));
    }
    ~PrivateDataHome() {
        restore("XDG_DATA_HOME", hadHome, savedHome);
        restore("XDG_DATA_DIRS", hadDirs, savedDirs);
    }
    PrivateDataHome(const PrivateDataHome &) = delete;
    PrivateDataHome &operator=(const PrivateDataHome &) = delete;

    // Where the program looks for DAT files first.
    QString datFolder() const { return home.filePath(QStringLiteral("zu-dezedu/dat")); }

    bool addDat(const QString &name, const QByteArray &text) const {
        QDir().mkpath(datFolder());
        QFile file(datFolder() + QLatin1Char('/') + name);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    }

  private:
    static void restore(const char *name, bool had, const QByteArray &value) {
        if (had)
            qputenv(name, value);
        else
            qunsetenv(name);
    }

    QTemporaryDir home;
    QByteArray savedHome;
    QByteArray savedDirs;
    bool hadHome;
    bool hadDirs;
};
