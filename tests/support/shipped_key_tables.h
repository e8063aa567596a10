#pragma once

#include "ui/localized_dialog.h"

#include <QDir>
#include <QFile>
#include <QString>

// A key table of a language bundle as shipped, read from the source tree.
inline QList<CAccelerator> ShippedKeyTable(int id, const char *language = "eng")
{
    QFile file(QDir::cleanPath(
        QStringLiteral(TALVER_FIXTURES_DIR "/../../resources/lang/%1/accel/%2.txt")
            .arg(QLatin1String(language))
            .arg(id)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParseAcceleratorTable(QString::fromUtf8(file.readAll()));
}
