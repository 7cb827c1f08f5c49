#include "application_icon.h"

#include <QDir>

QIcon application_icon() {
    // The images sit in this static library's resource, which is registered only when something
    // calls its initialiser.
    Q_INIT_RESOURCE(application_icon);
    QIcon icon;
    const QDir images(QStringLiteral(":/application_icon"));
    for (const QString &name : images.entryList(QDir::Files))
        icon.addFile(images.filePath(name));
    return icon;
}
