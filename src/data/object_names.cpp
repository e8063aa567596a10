/*
 * Builds object names from a caption or name and a number, cutting after the formatting so that
 * the whole result fits its field.
 */
#include "data/object_names.h"

#include "platform/ui_strings.h"

QString CutObjectName(const QString &name)
{
    return name.size() > OBJECT_NAME_MAX ? name.left(OBJECT_NAME_MAX) : name;
}

QString DefaultObjectName(const QString &caption, int key)
{
    return CutObjectName(UiFormat(QStringLiteral("%s %d"), {caption, QString::number(key)}));
}

QString NumberedObjectName(const QString &name, int number)
{
    return CutObjectName(UiFormat(QStringLiteral("%s (%d)"), {name, QString::number(number)}));
}
