#include "shell/bundle_strings.h"

#include <QFile>

QString LoadBundleString(int id)
{
    QFile file(QStringLiteral(":/lang/strings/%1.txt").arg(id));
    if (id <= 0 || !file.open(QIODevice::ReadOnly))
        return QString();
    // Bundle strings are short; a damaged bundle cannot make us read much.
    return QString::fromUtf8(file.read(4096)).trimmed();
}
