#include "ui/rich_edit50_ctrl.h"

#include "platform/rich_text_positions.h"
#include "platform/rtf_reader.h"
#include "platform/rtf_writer.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

const QString RTF_MIME = QStringLiteral("text/rtf");
// The height a text is kept below: half of what Qt's layout can reach, for
// the lines the estimate does not see (larger fonts, pictures).
constexpr qreal LAYOUT_HEIGHT_BUDGET = 4000000;
// A text with so many paragraphs that even one line each is too tall gets
// this width; no width would help it.
constexpr int MAX_LAYOUT_WIDTH_FLOOR = 4000;
const QString RTF_MIME_ALT = QStringLiteral("application/rtf");

const QRegularExpression &UrlPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(
            R"((?:https?://|ftp://|mailto:|www\.)[^\s<>"\x{FFFC}]*[^\s<>".,;:!?)\]'\x{FFFC}])"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Shows detected addresses as links in the layout only, so the document's
// formats (and the RTF written from them) stay as they are.
class CUrlHighlighter : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString &text) override
    {
        QTextCharFormat link;
        link.setFontUnderline(true);
        link.setForeground(QColor(0, 0, 255));
        // The matches never overlap, and the highlighter sets nothing else:
        // each address takes the link look in one run.
        auto it = UrlPattern().globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            setFormat(int(m.capturedStart()), int(m.capturedLength()), link);
        }
    }
};

} // namespace

bool LoadRichEditLibrary()
{
    return true;
}

CRichEdit50Ctrl::CRichEdit50Ctrl(QWidget *parent) : QTextEdit(parent)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(10);
    document()->setDefaultFont(font);
    setTabChangesFocus(false);
}

CRichEdit50Ctrl::~CRichEdit50Ctrl() = default;

bool CRichEdit50Ctrl::Create(quint32 style, const QRect &rect, QWidget *parent, int id)
{
    if (!LoadRichEditLibrary())
        return false;
    if (parent && parent != parentWidget())
        setParent(parent);
    setGeometry(rect);
    m_id = id;
    setReadOnly(style & RichEditStyle::READONLY);
    if (!(style & RichEditStyle::MULTILINE))
        setLineWrapMode(QTextEdit::NoWrap);
    setVerticalScrollBarPolicy((style & RichEditStyle::VSCROLL) ? Qt::ScrollBarAsNeeded
                                                                : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy((style & RichEditStyle::HSCROLL) ? Qt::ScrollBarAsNeeded
                                                                  : Qt::ScrollBarAlwaysOff);
    if (style & RichEditStyle::CENTER)
        setAlignment(Qt::AlignHCenter);
    else if (style & RichEditStyle::RIGHT)
        setAlignment(Qt::AlignRight);
    setVisible(style & RichEditStyle::VISIBLE);
    return true;
}

CRichTextDocument &CRichEdit50Ctrl::Core()
{
    if (!m_core || m_core->Document() != document())
        m_core = std::make_unique<CRichTextDocument>(document());
    m_core->SetCursor(textCursor());
    return *m_core;
}

template <typename F> auto CRichEdit50Ctrl::WithCore(F f)
{
    CRichTextDocument &core = Core();
    if constexpr (std::is_void_v<decltype(f(core))>) {
        f(core);
        setTextCursor(core.Cursor());
    } else {
        auto result = f(core);
        setTextCursor(core.Cursor());
        return result;
    }
}

int CRichEdit50Ctrl::AutoUrlDetect(bool detect)
{
    m_autoUrl = detect;
    if (detect && !m_urlHighlighter) {
        m_urlHighlighter = new CUrlHighlighter(document());
    } else if (!detect && m_urlHighlighter) {
        delete m_urlHighlighter;
        m_urlHighlighter = nullptr;
    }
    return 0;
}

QString CRichEdit50Ctrl::UrlAt(int position, int *start, int *end)
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return QString();
    const int offset = position - block.position();
    auto it = UrlPattern().globalMatch(block.text());
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (offset >= m.capturedStart() && offset < m.capturedEnd()) {
            if (start)
                *start = block.position() + int(m.capturedStart());
            if (end)
                *end = block.position() + int(m.capturedEnd());
            return m.captured();
        }
    }
    return QString();
}

void CRichEdit50Ctrl::KeepLayoutHeight(qsizetype incoming)
{
    // A fixed wrap chosen by the window itself is left alone.
    if (m_widthFloor == 0 && lineWrapMode() != QTextEdit::WidgetWidth)
        return;
    const QTextDocument *doc = document();
    const QFontMetricsF metrics(doc->defaultFont());
    const qreal charWidth = std::max<qreal>(1, metrics.averageCharWidth());
    const qreal lineHeight = std::max<qreal>(1, metrics.lineSpacing());
    const qreal characters = qreal(doc->characterCount()) + qreal(incoming);
    const qreal blocks = doc->blockCount();
    // Lines break between words: a line holds about its width less one
    // long word.
    const qreal word = 12 * charWidth;
    const qreal width = viewport()->width();
    const qreal height =
        (characters * charWidth / std::max(charWidth, width - word) + blocks) * lineHeight;
    int floor = 0;
    if (height > LAYOUT_HEIGHT_BUDGET) {
        const qreal lines = LAYOUT_HEIGHT_BUDGET / lineHeight - blocks;
        floor = lines <= 0 ? MAX_LAYOUT_WIDTH_FLOOR
                           : std::min(MAX_LAYOUT_WIDTH_FLOOR,
                                      int(std::ceil(characters * charWidth / lines + word)));
    }
    if (floor == m_widthFloor)
        return;
    m_widthFloor = floor;
    if (floor > 0) {
        setLineWrapColumnOrWidth(floor);
        setLineWrapMode(QTextEdit::FixedPixelWidth);
    } else {
        setLineWrapMode(QTextEdit::WidgetWidth);
    }
}

void CRichEdit50Ctrl::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    KeepLayoutHeight();
}

void CRichEdit50Ctrl::mouseReleaseEvent(QMouseEvent *event)
{
    QTextEdit::mouseReleaseEvent(event);
    if (!m_autoUrl || event->button() != Qt::LeftButton || textCursor().hasSelection())
        return;
    int start = 0, end = 0;
    const QString url =
        UrlAt(cursorForPosition(event->position().toPoint()).position(), &start, &end);
    if (!url.isEmpty())
        emit LinkActivated(url, start, end);
}

void CRichEdit50Ctrl::mouseMoveEvent(QMouseEvent *event)
{
    QTextEdit::mouseMoveEvent(event);
    if (!m_autoUrl)
        return;
    const bool overLink =
        !UrlAt(cursorForPosition(event->position().toPoint()).position()).isEmpty();
    viewport()->setCursor(overLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

int CRichEdit50Ctrl::FindTextInRange(int first, int last, int flags, const QString *text)
{
    if (!text)
        return -1;
    return Core().FindTextInRange(first, last, flags, text);
}

int CRichEdit50Ctrl::FindTextStruct(int flags, const RichFindText *find)
{
    if (!find)
        return -1;
    return Core().FindText(flags, find);
}

int CRichEdit50Ctrl::SetTextMode(int mode)
{
    const int result = Core().SetTextMode(mode);
    setAcceptRichText(!(mode & TM_PLAINTEXT));
    return result;
}

int CRichEdit50Ctrl::GetTextMode()
{
    return Core().GetTextMode();
}

int CRichEdit50Ctrl::ReplaceSelUnicode(const QString *text)
{
    if (!text)
        return -1;
    KeepLayoutHeight(text->size());
    return WithCore([&](CRichTextDocument &core) { return core.ReplaceSel(text); });
}

int CRichEdit50Ctrl::SetTextUnicode(const QString *text)
{
    if (!text)
        return -1;
    KeepLayoutHeight(text->size());
    const int result = WithCore([&](CRichTextDocument &core) { return core.SetText(text); });
    KeepLayoutHeight();
    return result;
}

namespace
{

int CopyOut(const QString &text, char16_t *buffer, int bufferBytes)
{
    if (!buffer)
        return -1;
    const int room = bufferBytes / 2 - 1;
    if (room < 0)
        return 0;
    const int n = qMin<int>(room, int(text.size()));
    std::memcpy(buffer, text.utf16(), size_t(n) * 2);
    buffer[n] = 0;
    return n;
}

} // namespace

int CRichEdit50Ctrl::GetTextUnicode(char16_t *buffer, int bufferBytes)
{
    if (!buffer)
        return -1;
    return CopyOut(Core().GetText(), buffer, bufferBytes);
}

int CRichEdit50Ctrl::GetTextLengthUnicode()
{
    return Core().GetTextLength();
}

int CRichEdit50Ctrl::GetSelTextUnicode(char16_t *buffer, int bufferBytes)
{
    if (!buffer)
        return -1;
    return CopyOut(Core().GetSelText(), buffer, bufferBytes);
}

int CRichEdit50Ctrl::SetCharFormatAll(const RichCharFormat &format)
{
    return WithCore([&](CRichTextDocument &core) { return core.SetCharFormatAll(format); });
}

COLORREF CRichEdit50Ctrl::SetBackgroundColor(COLORREF color)
{
    const COLORREF previous = Core().SetBackgroundColor(color);
    QPalette p = palette();
    p.setColor(QPalette::Base, ColorFromColorref(color));
    setPalette(p);
    return previous;
}

int CRichEdit50Ctrl::SetSelCharFormat2(const RichCharFormat &format)
{
    return WithCore([&](CRichTextDocument &core) { return core.SetSelCharFormat(format); });
}

void CRichEdit50Ctrl::StreamInRtf(const QByteArray *rtf, bool replaceSelection)
{
    if (!replaceSelection) {
        // The caret would be carried along with the new text and end up
        // selecting all of it; repainting that selection when the caret is
        // put back would lay the whole text out at once. It stays out of the
        // document while the text comes in.
        setTextCursor(QTextCursor());
    } else if (rtf) {
        // Inserted text is laid out at once: the width must be right before.
        KeepLayoutHeight(rtf->size());
    }
    WithCore([&](CRichTextDocument &core) { core.StreamIn(rtf, replaceSelection); });
    // A whole new text is laid out from the event loop, a step at a time.
    KeepLayoutHeight();
}

void CRichEdit50Ctrl::StreamOutRtf(QByteArray &rtf, bool selectionOnly, bool withObjects)
{
    Core().StreamOut(rtf, selectionOnly, withObjects);
}

QString CRichEdit50Ctrl::GetTextUnicode()
{
    return Core().GetText();
}

QString CRichEdit50Ctrl::GetSelTextUnicode()
{
    return Core().GetSelText();
}

QString CRichEdit50Ctrl::GetTextRange(int start, int end)
{
    return Core().GetTextRange(start, end);
}

void CRichEdit50Ctrl::SetSel(int start, int end)
{
    WithCore([&](CRichTextDocument &core) { core.SetSel(start, end); });
}

void CRichEdit50Ctrl::GetSel(int &start, int &end)
{
    Core().GetSel(start, end);
}

RichCharFormat CRichEdit50Ctrl::GetSelCharFormat()
{
    return Core().GetSelCharFormat();
}

bool CRichEdit50Ctrl::canInsertFromMimeData(const QMimeData *source) const
{
    return source && (source->hasFormat(RTF_MIME) || source->hasFormat(RTF_MIME_ALT) ||
                      source->hasImage() || source->hasText());
}

void CRichEdit50Ctrl::insertFromMimeData(const QMimeData *source)
{
    if (!source || isReadOnly())
        return;
    // Inserted text is laid out at once: the width must suit it before. Only
    // the format that is inserted is fetched (each one may be a round trip to
    // the application that holds the clipboard).
    QTextCursor cursor = textCursor();
    if (source->hasFormat(RTF_MIME) || source->hasFormat(RTF_MIME_ALT)) {
        QByteArray rtf = source->data(source->hasFormat(RTF_MIME) ? RTF_MIME : RTF_MIME_ALT);
        const qsizetype zero = rtf.indexOf('\0');
        if (zero >= 0)
            rtf.truncate(zero);
        KeepLayoutHeight(rtf.size());
        CRtfReader::Paste(rtf, cursor);
    } else if (source->hasImage()) {
        const QImage image = qvariant_cast<QImage>(source->imageData());
        if (image.isNull())
            return;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        static int serial = 0;
        const QString name = QStringLiteral("pastedpict%1.png").arg(++serial);
        document()->addResource(QTextDocument::ImageResource, QUrl(name), QVariant(png));
        QTextImageFormat f;
        f.setName(name);
        f.setWidth(image.width());
        f.setHeight(image.height());
        cursor.insertImage(f);
    } else if (source->hasText()) {
        // Plain text keeps the model: paragraph ends, no HTML structure.
        const QString text = RichTextInsertableText(source->text());
        KeepLayoutHeight(text.size());
        cursor.insertText(text);
    }
    setTextCursor(cursor);
    ensureCursorVisible();
}

QMimeData *CRichEdit50Ctrl::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto *data = new QMimeData;
    data->setData(RTF_MIME, CRtfWriter::WriteClip(document(), cursor.selectionStart(),
                                                  cursor.selectionEnd()));
    QString text = RichTextPlainText(document(), cursor.selectionStart(), cursor.selectionEnd());
    text.replace(u'\r', u'\n');
    text.replace(u'\v', u'\n');
    data->setText(text);
    return data;
}
