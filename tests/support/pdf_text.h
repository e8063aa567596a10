#pragma once

// The text layer of a PDF file as a reader finds it when searching or
// copying: the text every page shows, by the fonts' character maps. Enough
// for the files the program's printing writes (compressed streams, fonts
// with a ToUnicode map, text shown with Tj and TJ); one string per page, the
// text of each text object (BT ... ET) followed by a line break.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <zlib.h>

#include <algorithm>
#include <cctype>

namespace pdf_text
{

struct Object {
    QByteArray dictionary;
    QByteArray stream; // inflated when it was compressed
};

inline QByteArray Inflate(const QByteArray &data)
{
    QByteArray out;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return out;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    char buffer[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, int(sizeof buffer - z.avail_out));
    }
    inflateEnd(&z);
    return out;
}

inline QHash<int, Object> ReadObjects(const QByteArray &pdf)
{
    QHash<int, Object> objects;
    qsizetype at = 0;
    for (;;) {
        const qsizetype found = pdf.indexOf(" 0 obj", at);
        if (found < 0)
            break;
        qsizetype numberStart = found;
        while (numberStart > 0 && std::isdigit(static_cast<unsigned char>(pdf[numberStart - 1])))
            --numberStart;
        const int number = pdf.mid(numberStart, found - numberStart).toInt();
        const qsizetype end = pdf.indexOf("endobj", found);
        if (end < 0)
            break;
        const QByteArray body = pdf.mid(found + 6, end - found - 6);
        Object object;
        const qsizetype streamAt = body.indexOf("stream");
        if (streamAt >= 0 && body.indexOf("endstream") > streamAt) {
            object.dictionary = body.left(streamAt);
            qsizetype dataStart = streamAt + 6;
            if (dataStart < body.size() && body[dataStart] == '\r')
                ++dataStart;
            if (dataStart < body.size() && body[dataStart] == '\n')
                ++dataStart;
            QByteArray data = body.mid(dataStart, body.lastIndexOf("endstream") - dataStart);
            object.stream = object.dictionary.contains("/FlateDecode") ? Inflate(data) : data;
        } else {
            object.dictionary = body;
        }
        objects.insert(number, object);
        at = end + 6;
    }
    return objects;
}

// The glyph codes of a ToUnicode map and their texts.
inline QHash<uint, QString> ReadCharacterMap(const QByteArray &cmap)
{
    QHash<uint, QString> map;
    auto text = [](const QByteArray &hex) {
        QString out;
        for (qsizetype i = 0; i + 4 <= hex.size(); i += 4)
            out.append(QChar(char16_t(hex.mid(i, 4).toUInt(nullptr, 16))));
        return out;
    };
    static const QRegularExpression section(
        QStringLiteral("begin(bfchar|bfrange)(.*?)end\\1"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression charEntry(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]*)>"));
    // A range maps to a first text counted up, or to an array of texts.
    static const QRegularExpression rangeEntry(
        QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*(<[0-9A-Fa-f]*>|\\[[^\\]]*\\])"));
    static const QRegularExpression hex(QStringLiteral("<([0-9A-Fa-f]*)>"));
    for (auto it = section.globalMatch(QString::fromLatin1(cmap)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1) == QLatin1String("bfchar")) {
            for (auto e = charEntry.globalMatch(m.captured(2)); e.hasNext();) {
                const QRegularExpressionMatch c = e.next();
                map.insert(c.captured(1).toUInt(nullptr, 16), text(c.captured(2).toLatin1()));
            }
            continue;
        }
        for (auto e = rangeEntry.globalMatch(m.captured(2)); e.hasNext();) {
            const QRegularExpressionMatch r = e.next();
            const uint first = r.captured(1).toUInt(nullptr, 16);
            const uint last = r.captured(2).toUInt(nullptr, 16);
            if (r.captured(3).startsWith(u'[')) {
                uint c = first;
                for (auto h = hex.globalMatch(r.captured(3)); h.hasNext() && c <= last; ++c)
                    map.insert(c, text(h.next().captured(1).toLatin1()));
                continue;
            }
            const QString base = text(r.captured(3).mid(1, r.captured(3).size() - 2).toLatin1());
            for (uint c = first; c <= last && !base.isEmpty(); ++c) {
                QString t = base;
                t[t.size() - 1] = QChar(char16_t(base.back().unicode() + (c - first)));
                map.insert(c, t);
            }
        }
    }
    return map;
}

inline int Reference(const QByteArray &dictionary, const char *key)
{
    const QRegularExpression re(QStringLiteral("/%1\\s+(\\d+)\\s+0\\s+R").arg(QLatin1String(key)));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(dictionary));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The text of each page of the file, in page order.
inline QStringList PageTexts(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QHash<int, Object> objects = ReadObjects(file.readAll());

    // Fonts by object number, with their maps.
    QHash<int, QHash<uint, QString>> fonts;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const int cmap = Reference(it->dictionary, "ToUnicode");
        if (cmap != 0 && objects.contains(cmap))
            fonts.insert(it.key(), ReadCharacterMap(objects[cmap].stream));
    }

    // Pages in the order of their tree (Qt writes them in order).
    QList<int> pages;
    static const QRegularExpression pageType(QStringLiteral("/Type\\s*/Page[^s]"));
    for (auto it = objects.cbegin(); it != objects.cend(); ++it)
        if (pageType.match(QString::fromLatin1(it->dictionary)).hasMatch())
            pages << it.key();
    std::sort(pages.begin(), pages.end());

    static const QRegularExpression fontName(QStringLiteral("/([A-Za-z0-9_.+-]+)\\s+(\\d+)\\s+0\\s+R"));
    static const QRegularExpression token(
        QStringLiteral("/([A-Za-z0-9_.+-]+)\\s+[-0-9.]+\\s+Tf|<([0-9A-Fa-f]*)>|\\b(ET)\\b"));
    QStringList texts;
    for (int page : pages) {
        const Object &object = objects[page];
        // The page's font names: its resources, in place or by reference.
        QByteArray resources = object.dictionary;
        if (const int r = Reference(object.dictionary, "Resources"); r != 0 && objects.contains(r))
            resources = objects[r].dictionary;
        QHash<QString, int> named;
        const qsizetype fontsAt = resources.indexOf("/Font");
        if (fontsAt >= 0) {
            QByteArray dict = resources.mid(fontsAt + 5);
            if (const int f = Reference(resources, "Font"); f != 0 && objects.contains(f))
                dict = objects[f].dictionary;
            else
                dict = dict.left(dict.indexOf(">>"));
            for (auto it = fontName.globalMatch(QString::fromLatin1(dict)); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                named.insert(m.captured(1), m.captured(2).toInt());
            }
        }
        QString text;
        const int contents = Reference(object.dictionary, "Contents");
        if (contents != 0 && objects.contains(contents)) {
            const QHash<uint, QString> *map = nullptr;
            QString shown;
            for (auto it = token.globalMatch(QString::fromLatin1(objects[contents].stream)); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                if (!m.captured(1).isEmpty()) {
                    const int font = named.value(m.captured(1));
                    map = fonts.contains(font) ? &fonts[font] : nullptr;
                } else if (m.capturedStart(2) >= 0 && m.captured(0).startsWith(u'<')) {
                    const QString hex = m.captured(2);
                    const int width = hex.size() % 4 == 0 ? 4 : 2;
                    for (qsizetype i = 0; i + width <= hex.size(); i += width) {
                        const uint code = hex.mid(i, width).toUInt(nullptr, 16);
                        shown += map && map->contains(code) ? map->value(code) : QStringLiteral("?");
                    }
                } else if (!m.captured(3).isEmpty()) {
                    text += shown + u'\n';
                    shown.clear();
                }
            }
        }
        texts << text;
    }
    return texts;
}

// Words numbered in the order they are written ("w0001 w0002 ..."), counted
// on from `next`, and how often each number stands in a printed file's text
// (index 0 unused). A line may show a word in two pieces of text; they follow
// each other, so the pieces are joined before counting.
inline QString NumberedWords(int &next, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("w%1 ").arg(++next, 4, 10, QLatin1Char('0'));
    return text;
}

inline QList<int> NumberedWordCounts(const QString &path, int words)
{
    static const QRegularExpression word(QStringLiteral("w(\\d{4})"));
    QList<int> seen(words + 1, 0);
    for (QString page : PageTexts(path))
        for (auto it = word.globalMatch(page.remove(u'\n')); it.hasNext();)
            ++seen[std::clamp(it.next().captured(1).toInt(), 0, words)];
    return seen;
}

// The numbered words not printed exactly once, as "w12 x0".
inline QStringList WrongWordCounts(const QList<int> &seen)
{
    QStringList wrong;
    for (int i = 1; i < seen.size(); ++i)
        if (seen[i] != 1)
            wrong << QStringLiteral("w%1 x%2").arg(i).arg(seen[i]);
    return wrong;
}

} // namespace pdf_text
