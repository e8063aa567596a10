/*
 * Converts memo and logbook data between the form in which it is kept and the form in which it is
 * shown, without a widget. ParseTextFormat and TextFormatText are a pair, as are PackCodewords and
 * UnpackCodewords, so a change to one side needs the same change on the other. InsertLogbookEntry
 * is the one function that alters an object passed to it; the rest return a new value and keep no
 * state.
 */
#include "panes/memo_format.h"

#include "platform/ui_strings.h"

#include <QTextBlockFormat>
#include <QTextCursor>

namespace
{
// Red sits in the low byte, as COLORREF wants it: Rgb(255, 0, 0) is 0x0000FF. Each part is cut to
// eight bits, so 300 counts as 44.
constexpr COLORREF Rgb(int r, int g, int b)
{
    return COLORREF(r & 0xFF) | (COLORREF(g & 0xFF) << 8) | (COLORREF(b & 0xFF) << 16);
}
} // namespace

QString DefaultTextFormatText()
{
    return QStringLiteral("Arial, %1, %2, %3, %4, %5, %6, %7")
        .arg(200)
        .arg(0)
        .arg(0)
        .arg(0)
        .arg(0)
        .arg(0)
        .arg(0);
}

RichCharFormat ParseTextFormat(const QString &text)
{
    const QString value = text.trimmed().isEmpty() ? DefaultTextFormatText() : text;
    RichCharFormat format;
    // Strikeout is in the mask though the text has no number for it, so applying the format turns
    // it off.
    format.mask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE |
                  CFM_STRIKEOUT;
    // Without a comma the whole value is the face and the seven numbers keep their defaults.
    const int comma = value.indexOf(QLatin1Char(','));
    QString face = (comma < 0 ? value : value.left(comma)).trimmed();
    face.truncate(TEXT_FORMAT_FACE_MAX);
    format.faceName = face.isEmpty() ? QStringLiteral("Arial") : face;
    const QStringList parts = comma < 0 ? QStringList() : value.mid(comma + 1).split(QLatin1Char(','));
    int numbers[7] = {200, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 7; ++i) {
        bool ok = false;
        const int n = i < parts.size() ? parts[i].trimmed().toInt(&ok) : 0;
        // A damaged value gives the default of that number, not stray bits.
        numbers[i] = ok && n >= 0 ? n : (i == 0 ? 200 : 0);
    }
    // A height that no editor can show falls back to the default.
    format.height = numbers[0] > 0 && numbers[0] <= 1638 * 20 ? numbers[0] : 200;
    // Each number carries its own bit, so 1, 0, 4 gives 5, bold and underlined; bits other than
    // these three are dropped.
    format.effects = quint32(numbers[1] | numbers[2] | numbers[3]) &
                     (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE);
    format.textColor = Rgb(numbers[4], numbers[5], numbers[6]);
    return format;
}

QString TextFormatText(const RichCharFormat &format)
{
    const COLORREF c = format.textColor;
    return QStringLiteral("%1, %2, %3, %4, %5, %6, %7, %8")
        .arg(format.faceName.left(TEXT_FORMAT_FACE_MAX))
        .arg(format.height)
        .arg(format.effects & CFE_BOLD ? 1 : 0)
        .arg(format.effects & CFE_ITALIC ? 2 : 0)
        .arg(format.effects & CFE_UNDERLINE ? 4 : 0)
        .arg(int(c & 0xFF))
        .arg(int((c >> 8) & 0xFF))
        .arg(int((c >> 16) & 0xFF));
}

// The low byte comes first whatever the machine: id 258 becomes 02 01 00 00.
QByteArray PackCodewords(const QList<int> &ids)
{
    QByteArray bytes(ids.size() * 4, '\0');
    for (int i = 0; i < ids.size(); ++i) {
        const quint32 v = quint32(ids[i]);
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + b] = char((v >> (8 * b)) & 0xFF);
    }
    return bytes;
}

QList<int> UnpackCodewords(const QByteArray &bytes)
{
    QList<int> ids;
    for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4) {
        quint32 v = 0;
        // Without the cast to quint8 a byte from 0x80 up could be sign-extended and set the higher
        // bytes too.
        for (int b = 0; b < 4; ++b)
            v |= quint32(quint8(bytes[i + b])) << (8 * b);
        ids.append(int(v));
    }
    return ids;
}

QString BuildHeaderText(const MemoHeaderFields &f)
{
    QString out = f.title + QStringLiteral("\n\n");
    // A text owner wins over a code owner; with neither flag set the header has no owner line.
    if (f.hasTextOwner)
        out += UiString(1042) + QStringLiteral("\t\t") + f.ownerName + QLatin1Char('\n');
    else if (f.hasCodeOwner)
        out += UiString(1040) + QLatin1Char('\t') + f.ownerName + QLatin1Char('\n');
    out += UiString(1041) + QStringLiteral("\t\t") + f.author + QLatin1Char('\n');
    out += UiString(57713) + QLatin1Char('\t') + f.date + QLatin1Char('\n');
    for (int i = 0; i < f.codes.size(); ++i) {
        if (i == 0)
            out += UiString(1043) + QLatin1Char('\t') + f.codes[i] + QLatin1Char('\n');
        else
            out += QStringLiteral("\t\t") + f.codes[i] + QLatin1Char('\n');
    }
    out += QLatin1Char('\n');
    return out;
}

int InsertLogbookEntry(CRichTextDocument &log, const QString &dateTime, const QString &user)
{
    RichCharFormat plain;
    plain.mask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_FACE | CFM_SIZE | CFM_COLOR;
    plain.effects = 0;
    plain.faceName = QStringLiteral("Verdana");
    plain.height = 200;
    plain.textColor = 0;

    auto alignLeft = [&log](int start, int end) {
        QTextCursor c(log.Document());
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        QTextBlockFormat block;
        block.setAlignment(Qt::AlignLeft);
        c.mergeBlockFormat(block);
    };

    // One edit for the whole entry: the text below is laid out once, not
    // after every step, and one undo takes the entry back.
    QTextCursor edit(log.Document());
    edit.beginEditBlock();

    // Two empty lines first, then the entry line above them.
    log.SetSel(0, 0);
    const QString breaks = QStringLiteral("\r\n\r\n");
    log.ReplaceSel(&breaks);
    // Each \r\n counts as one position in the document, so the two breaks span 0 to 2.
    log.SetSel(0, 2);
    log.SetSelCharFormat(plain);
    alignLeft(0, 2);

    const QString line = dateTime + QLatin1Char(' ') + user + QStringLiteral("\r\n");
    log.SetSel(0, 0);
    log.ReplaceSel(&line);
    // With 16 characters of date and time and a user of 3, the text ends at 20 and the next line
    // starts at 21.
    const int lineEnd = int(dateTime.size() + 1 + user.size()) + 1; // start of line 1
    RichCharFormat head = plain;
    head.mask = CFM_BOLD | CFM_FACE | CFM_SIZE;
    head.effects = CFE_BOLD;
    log.SetSel(0, lineEnd);
    log.SetSelCharFormat(head);
    alignLeft(0, lineEnd);

    // Only the colour is in the mask, so the bold face set above stays.
    RichCharFormat red;
    red.mask = CFM_COLOR;
    red.textColor = Rgb(255, 0, 0);
    log.SetSel(0, int(dateTime.size()) + 1);
    log.SetSelCharFormat(red);
    if (!user.isEmpty()) {
        RichCharFormat blue;
        blue.mask = CFM_COLOR;
        blue.textColor = Rgb(0, 0, 255);
        log.SetSel(int(dateTime.size()) + 1, int(dateTime.size() + 1 + user.size()));
        log.SetSelCharFormat(blue);
    }
    // The selection is left collapsed at the position that is returned.
    log.SetSel(lineEnd, lineEnd);
    edit.endEditBlock();
    return lineEnd;
}

QString NormalizeBackupFolder(const QString &text)
{
    QString folder = text.trimmed();
    // Only forward slashes go: "/data/ /" becomes "/data/" and then "/data", while "C:/" shrinks
    // to two characters and ends up empty.
    while (folder.endsWith(QLatin1Char('/'))) {
        folder.chop(1);
        folder = folder.trimmed();
    }
    // Too short to name a folder of its own (a root, a stray letter or two).
    if (folder.size() < 3)
        folder.clear();
    return folder;
}

bool IsDamagedRtf(const QByteArray &rtf)
{
    // No bytes at all means nothing was stored, not damage. Bytes that are just white space do
    // count as damaged, since no {\rtf follows them.
    if (rtf.isEmpty())
        return false;
    qsizetype i = 0;
    while (i < rtf.size() && (rtf[i] == ' ' || rtf[i] == '\r' || rtf[i] == '\n' || rtf[i] == '\t'))
        ++i;
    return !rtf.mid(i, 5).startsWith("{\\rtf");
}
