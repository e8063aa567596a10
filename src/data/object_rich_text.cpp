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

bool ResaveRichText(const QByteArray &rtf, QByteArray &out)
{
    CRichTextDocument document;
    document.StreamIn(&rtf, false);
    // Pictures are kept: a picture and the blank that would replace it are
    // one character each, and the picture is the researcher's material.
    document.StreamOut(out, false, true);
    return true;
}
