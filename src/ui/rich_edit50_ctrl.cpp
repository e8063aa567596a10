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
#include <QTextList>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace
{

const QString RTF_MIME = QStringLiteral("text/rtf");
// The height a text is kept below: half of what Qt's layout can reach, for
// what the estimate does not see (kerning, pictures without a stated size).
constexpr qreal LAYOUT_HEIGHT_BUDGET = 4000000;
// The widest a text is laid out at to keep it within that height; a text
// with so many paragraphs that even one line each is too tall gets it too.
constexpr int MAX_LAYOUT_WIDTH_FLOOR = 40000;
// A line breaks between words: it holds about its width less one long word,
// and at the least half its width.
constexpr qreal LONG_WORD_CHARS = 12;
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

// How tall a text grows at a width, from the formats really in it: the
// paragraphs of one side margin cover an area (each character's advance
// times its line's height) that a narrower column stacks higher; every
// paragraph takes one line and its spacing whatever the width.
struct CRichEdit50Ctrl::LayoutLoad {
    struct Column {
        qreal area = 0;
        qreal stacked = 0; // every character on a line of its own
    };
    std::map<int, Column> columns; // by the paragraphs' side margins, px
    qreal paragraphs = 0;
    qreal widestChar = 1;
    qreal tallestLine = 1;

    qreal Height(qreal width) const
    {
        qreal height = paragraphs;
        const qreal word = LONG_WORD_CHARS * widestChar;
        for (const auto &[margin, column] : columns) {
            const qreal room = width - margin;
            const qreal line = std::max<qreal>(1, std::max(room / 2, room - word));
            height += std::min(column.area / line, column.stacked);
        }
        return height;
    }
};

namespace
{

struct CharLook {
    qreal advance = 0;
    qreal height = 0;
};

CharLook LookOfFont(const QFont &font)
{
    const QFontMetricsF metrics(font);
    return {std::max<qreal>(1, metrics.averageCharWidth()),
            std::max<qreal>(1, std::ceil(metrics.lineSpacing()))};
}

CharLook LookOfFormat(const QTextCharFormat &format, const QFont &base)
{
    if (format.isImageFormat()) {
        // A picture stands on a line as one character of its size.
        const QTextImageFormat image = format.toImageFormat();
        if (image.width() > 0 && image.height() > 0)
            return {image.width(), image.height()};
    }
    return LookOfFont(format.font().resolve(base));
}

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
    WatchDocument();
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

const CRichEdit50Ctrl::LayoutLoad &CRichEdit50Ctrl::MeasuredLoad()
{
    WatchDocument();
    QTextDocument *doc = document();
    if (m_loadValid && m_load)
        return *m_load;
    // One pass over the paragraphs and their runs of one format; each format
    // is measured once.
    auto load = std::make_unique<LayoutLoad>();
    const QList<QTextFormat> formats = doc->allFormats();
    const QFont base = doc->defaultFont();
    const int frame = int(std::ceil(2 * doc->documentMargin()));
    const qreal indentWidth = doc->indentWidth();
    std::vector<std::optional<CharLook>> chars(formats.size());
    auto charLook = [&](int index) -> const CharLook & {
        if (index < 0 || index >= formats.size()) {
            static const CharLook none;
            return none;
        }
        if (!chars[index])
            chars[index] = LookOfFormat(formats.at(index).toCharFormat(), base);
        return *chars[index];
    };
    struct BlockLook {
        int margin = 0;
        qreal spacing = 0;
    };
    std::vector<std::optional<BlockLook>> blocks(formats.size());
    auto blockLook = [&](const QTextBlock &block) -> BlockLook {
        const int index = block.blockFormatIndex();
        if (index < 0 || index >= formats.size())
            return {frame, 0};
        if (!blocks[index]) {
            const QTextBlockFormat f = formats.at(index).toBlockFormat();
            qreal indent = f.indent();
            if (const QTextList *list = block.textList())
                indent += list->format().indent();
            const qreal margin = f.leftMargin() + f.rightMargin() +
                                 std::max<qreal>(0, f.textIndent()) + indent * indentWidth;
            blocks[index] =
                BlockLook{frame + int(std::ceil(std::max<qreal>(0, margin))),
                          std::max<qreal>(0, f.topMargin()) + std::max<qreal>(0, f.bottomMargin())};
        }
        return *blocks[index];
    };
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const BlockLook look = blockLook(block);
        LayoutLoad::Column &column = load->columns[look.margin];
        qreal tallest = 0;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const CharLook &c = charLook(fragment.charFormatIndex());
            const qreal n = fragment.length();
            column.area += n * c.advance * c.height;
            column.stacked += n * c.height;
            tallest = std::max(tallest, c.height);
            if (!formats.at(fragment.charFormatIndex()).isImageFormat())
                load->widestChar = std::max(load->widestChar, c.advance);
            load->tallestLine = std::max(load->tallestLine, c.height);
        }
        if (tallest == 0)
            tallest = charLook(block.charFormatIndex()).height;
        load->paragraphs += tallest + look.spacing;
    }
    m_load = std::move(load);
    m_loadValid = true;
    return *m_load;
}

void CRichEdit50Ctrl::WatchDocument()
{
    QTextDocument *doc = document();
    if (m_loadDocument == doc)
        return;
    QObject::disconnect(m_loadWatch);
    // Qt reports a change before it lays the changed text out (a direct
    // connection runs in between), also for an undo or redo.
    m_loadWatch =
        connect(doc, &QTextDocument::contentsChange, this,
                [this](int position, int, int added) { KeepLayoutHeightAfter(position, added); });
    m_loadDocument = doc;
    m_loadValid = false;
    m_heightBound = -1;
}

void CRichEdit50Ctrl::KeepLayoutHeightAfter(int position, int added)
{
    m_loadValid = false;
    // A change that cannot take the text past the height is not measured:
    // typing costs only its own characters.
    if (m_heightBound >= 0) {
        m_heightBound += TallestPossible(position, added, LAYOUT_HEIGHT_BUDGET - m_heightBound);
        if (m_heightBound <= LAYOUT_HEIGHT_BUDGET)
            return;
    }
    KeepLayoutHeight();
}

void CRichEdit50Ctrl::KeepLayoutHeight()
{
    WatchDocument();
    m_heightBound = -1;
    // A fixed wrap chosen by the window itself is left alone.
    if (m_widthFloor == 0 && lineWrapMode() != QTextEdit::WidgetWidth)
        return;
    int floor = 0;
    const qreal tallest = TallestPossible();
    if (tallest <= LAYOUT_HEIGHT_BUDGET) {
        m_heightBound = tallest;
    } else {
        floor = WidthFloor();
        m_heightBound = MeasuredLoad().Height(floor > 0 ? floor : viewport()->width());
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

qreal CRichEdit50Ctrl::TallestPossible() const
{
    // Every character on a line of its own, each paragraph spaced as much as
    // any: no width makes the text taller. Measured from the formats alone,
    // so that most texts need no pass over their characters.
    const QTextDocument *doc = document();
    const QFont base = doc->defaultFont();
    qreal tallest = 0;
    qreal spacing = 0;
    for (const QTextFormat &format : doc->allFormats()) {
        if (format.isCharFormat())
            tallest = std::max(tallest, LookOfFormat(format.toCharFormat(), base).height);
        else if (format.isBlockFormat())
            spacing = std::max(spacing, format.toBlockFormat().topMargin() +
                                            format.toBlockFormat().bottomMargin());
    }
    return doc->characterCount() * tallest + doc->blockCount() * spacing;
}

qreal CRichEdit50Ctrl::TallestPossible(int position, int length, qreal limit) const
{
    const QTextDocument *doc = document();
    const QFont base = doc->defaultFont();
    const int end = position + length;
    qreal height = 0;
    for (QTextBlock block = doc->findBlock(position);
         block.isValid() && block.position() < end && height <= limit; block = block.next()) {
        // The paragraph's mark on a line of its own, with the paragraph's spacing.
        const QTextBlockFormat format = block.blockFormat();
        height += LookOfFormat(block.charFormat(), base).height +
                  std::max<qreal>(0, format.topMargin()) +
                  std::max<qreal>(0, format.bottomMargin());
        for (auto it = block.begin(); !it.atEnd() && height <= limit; ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = std::max(position, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (to > from)
                height += (to - from) * LookOfFormat(fragment.charFormat(), base).height;
        }
    }
    return height;
}

int CRichEdit50Ctrl::WidthFloor()
{
    const LayoutLoad &load = MeasuredLoad();
    if (load.Height(viewport()->width()) <= LAYOUT_HEIGHT_BUDGET)
        return 0;
    // The narrowest width that keeps the text low enough.
    int narrow = std::max(1, viewport()->width());
    int wide = MAX_LAYOUT_WIDTH_FLOOR;
    if (load.Height(wide) <= LAYOUT_HEIGHT_BUDGET) {
        while (wide - narrow > 1) {
            const int mid = narrow + (wide - narrow) / 2;
            (load.Height(mid) > LAYOUT_HEIGHT_BUDGET ? narrow : wide) = mid;
        }
    }
    return wide;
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
    return WithCore([&](CRichTextDocument &core) { return core.ReplaceSel(text); });
}

int CRichEdit50Ctrl::SetTextUnicode(const QString *text)
{
    if (!text)
        return -1;
    return WithCore([&](CRichTextDocument &core) { return core.SetText(text); });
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
    }
    // A whole new text is laid out from the event loop, a step at a time;
    // inserted text is laid out at once.
    WithCore([&](CRichTextDocument &core) { core.StreamIn(rtf, replaceSelection); });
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
    // Only the format that is inserted is fetched (each one may be a round
    // trip to the application that holds the clipboard).
    QTextCursor cursor = textCursor();
    if (source->hasFormat(RTF_MIME) || source->hasFormat(RTF_MIME_ALT)) {
        QByteArray rtf = source->data(source->hasFormat(RTF_MIME) ? RTF_MIME : RTF_MIME_ALT);
        const qsizetype zero = rtf.indexOf('\0');
        if (zero >= 0)
            rtf.truncate(zero);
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
