/*
 * Walks down a KML file's elements to the first placemark and returns its name, with the
 * coordinates appended when found.
 */
#include "platform/kml_placemark.h"

#include "platform/markup_document.h"

QString ReadKmlPlacemark(const QString &path)
{
    CMarkupDocument doc;
    if (!doc.LoadFile(path))
        return QString();
    const char *const steps[] = {"kml", "Document", "Placemark"};
    for (const char *step : steps) {
        if (!doc.FindElement(QString::fromLatin1(step)) || !doc.IntoElement())
            return QString();
    }
    if (!doc.FindElement(QStringLiteral("name")))
        return QString();
    // The content is kept as written in the file; the caller shows text.
    QString result = UnescapeMarkupText(doc.GetData());
    // The search goes on after the name, so a point written before it is not found; without
    // coordinates the name alone is returned.
    if (doc.FindElement(QStringLiteral("Point")) && doc.IntoElement() &&
        doc.FindElement(QStringLiteral("coordinates"))) {
        result += QLatin1Char('\r');
        result += UnescapeMarkupText(doc.GetData());
    }
    return result;
}
