#include "data/object_rich_text.h"

#include "platform/rich_text_document.h"

int RichTextLength(const QByteArray &rtf)
{
    if (rtf.isEmpty())
        return 0;
    CRichTextDocument document;
    document.StreamIn(&rtf, false);
    return document.GetTextLength();
}

QByteArray RichTextFromPlainText(const QString &text)
{
    CRichTextDocument document;
    document.SetText(&text);
    QByteArray rtf;
    document.StreamOut(rtf, false, true);
    return rtf;
}

QString PlainTextExcerpt(const QString &text, int maxLength)
{
    QString flat;
    flat.reserve(qMin(text.size(), maxLength * 4 + 4));
    bool blank = false;
    for (QChar c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
        if (c == QLatin1Char(' ')) {
            if (blank)
                continue;
            blank = true;
        } else {
            blank = false;
        }
        flat.append(c);
        if (flat.size() > maxLength)
            break;
    }
    if (flat.size() <= maxLength)
        return flat;
    // Longer than the room: end before the last word that does not fit whole.
    const int cut = flat.lastIndexOf(QLatin1Char(' '));
    if (cut > 0)
        flat.truncate(cut);
    return flat.left(maxLength);
}

bool ResaveRichText(const QByteArray &rtf, QByteArray &out)
{
    CRichTextDocument document;
    document.StreamIn(&rtf, false);
    // Pictures are kept: a picture and the blank that would replace it are
    // one character each, and the picture is the researcher's material.
    document.StreamOut(out, false, true);
    return true;
}
