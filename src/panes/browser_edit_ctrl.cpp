#include "panes/browser_edit_ctrl.h"
#include "ui/bundle_images.h"

#include "ui/ui_utils.h"

#include <QAbstractTextDocumentLayout>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTextCharFormat>
#include <QTextFragment>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <algorithm>

namespace
{
// Larger clipboard contents are not pasted into a text.
constexpr qsizetype MAX_PASTE_BYTES = 64 * 1024 * 1024;
// Where a dragged selection came from: the editor's tag, the document's
// revision and the range.
constexpr char SELECTION_ORIGIN_MIME[] = "application/x-talver-selection-origin";

// Redo is Ctrl+Y as well as the platform's own keys.
bool IsRedoKey(const QKeyEvent *event)
{
    return event->matches(QKeySequence::Redo) ||
           (event->key() == Qt::Key_Y &&
            (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier);
}
} // namespace

CBrowserEditCtrl::CBrowserEditCtrl(QWidget *parent)
    : CRichEdit50Ctrl(parent), m_dragTag(QRandomGenerator::global()->generate64())
{
    setFrameShape(QFrame::NoFrame);
    SetTextReadOnly(true);
    setUndoRedoEnabled(true);
    document()->setDocumentMargin(2);
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int, int, int) { m_linesValid = false; });
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
            this, [this](const QSizeF &) {
                m_linesValid = false;
                emit LayoutChanged();
            });
}

void CBrowserEditCtrl::SetTextReadOnly(bool readOnly)
{
    setReadOnly(readOnly);
    // A read-only text edit takes only the mouse's selection.
    if (readOnly)
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void CBrowserEditCtrl::BuildLines() const
{
    // A block the layout has not reached yet counts as one line; the table
    // is built again once the layout got further (EnsureLines).
    const QTextDocument *doc = document();
    const int blocks = doc->blockCount();
    m_blockFirstLine.resize(blocks);
    m_firstUnlaidBlock = -1;
    int line = 0;
    int b = 0;
    for (QTextBlock block = doc->begin(); block.isValid() && b < blocks;
         block = block.next(), ++b) {
        m_blockFirstLine[b] = line;
        const QTextLayout *layout = block.layout();
        const int lines = layout ? layout->lineCount() : 0;
        if (lines == 0 && m_firstUnlaidBlock < 0)
            m_firstUnlaidBlock = b;
        line += std::max(1, lines);
    }
    m_lineCount = std::max(1, line);
    m_linesValid = true;
}

void CBrowserEditCtrl::EnsureLines() const
{
    // The layout goes on from the start of the text: once the first block
    // the table counted without lines has them, the table is out of date.
    if (m_linesValid && m_firstUnlaidBlock >= 0) {
        const QTextLayout *layout = document()->findBlockByNumber(m_firstUnlaidBlock).layout();
        if (layout && layout->lineCount() > 0)
            m_linesValid = false;
    }
    if (!m_linesValid)
        BuildLines();
}

int CBrowserEditCtrl::LaidOutBlocks() const
{
    // Laid out from the start, the blocks with lines come first.
    const QTextDocument *doc = document();
    int lo = 0;
    int hi = doc->blockCount();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const QTextLayout *layout = doc->findBlockByNumber(mid).layout();
        if (layout && layout->lineCount() > 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool CBrowserEditCtrl::IsLaidOut() const
{
    return LaidOutBlocks() >= document()->blockCount();
}

int CBrowserEditCtrl::LaidOutEnd() const
{
    const int laid = LaidOutBlocks();
    if (laid >= document()->blockCount())
        return TextLength() + 1;
    return document()->findBlockByNumber(laid).position();
}

void CBrowserEditCtrl::LayOutDownTo(int y) const
{
    const QTextDocument *doc = document();
    const int laid = LaidOutBlocks();
    if (laid >= doc->blockCount())
        return;
    const int docY = y + verticalScrollBar()->value();
    if (laid > 0) {
        const QTextBlock last = doc->findBlockByNumber(laid - 1);
        if (doc->documentLayout()->blockBoundingRect(last).bottom() > docY)
            return;
    }
    // Asked for a point, the layout lays the text out down to it.
    doc->documentLayout()->hitTest(QPointF(0, docY), Qt::FuzzyHit);
}

void CBrowserEditCtrl::LayOutThrough(int position) const
{
    const QTextBlock block = document()->findBlock(std::clamp(position, 0, TextLength()));
    // Asked for a block's place, the layout lays the text out through it.
    if (block.isValid())
        document()->documentLayout()->blockBoundingRect(block);
}

int CBrowserEditCtrl::LineStartAtY(int y) const
{
    // Found among the laid-out blocks: Qt's own hit test looks past them
    // into blocks without lines when the point falls between paragraphs.
    LayOutDownTo(y);
    const QTextDocument *doc = document();
    const QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const int docY = y + verticalScrollBar()->value();
    int lo = 0;
    int hi = LaidOutBlocks() - 1;
    if (hi < 0)
        return 0;
    // The last block whose top is at or above the point.
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (layout->blockBoundingRect(doc->findBlockByNumber(mid)).top() <= docY)
            lo = mid;
        else
            hi = mid - 1;
    }
    const QTextBlock block = doc->findBlockByNumber(lo);
    const QTextLayout *lines = block.layout();
    if (!lines || lines->lineCount() == 0)
        return block.position();
    const qreal local = docY - layout->blockBoundingRect(block).top();
    int line = 0;
    while (line + 1 < lines->lineCount() && lines->lineAt(line + 1).y() <= local)
        ++line;
    return block.position() + lines->lineAt(line).textStart();
}

int CBrowserEditCtrl::TextLength() const
{
    return std::max(0, document()->characterCount() - 1);
}

int CBrowserEditCtrl::LineFromChar(int position) const
{
    EnsureLines();
    const QTextDocument *doc = document();
    position = std::clamp(position, 0, TextLength());
    const QTextBlock block = doc->findBlock(position);
    if (!block.isValid())
        return m_lineCount - 1;
    int line = m_blockFirstLine.value(block.blockNumber());
    if (const QTextLayout *layout = block.layout(); layout && layout->lineCount() > 0) {
        const QTextLine l = layout->lineForTextPosition(position - block.position());
        line += l.isValid() ? l.lineNumber() : layout->lineCount() - 1;
    }
    return line;
}

int CBrowserEditCtrl::LineCount() const
{
    EnsureLines();
    return m_lineCount;
}

int CBrowserEditCtrl::LineIndex(int line) const
{
    EnsureLines();
    if (m_blockFirstLine.isEmpty())
        return 0;
    line = std::clamp(line, 0, m_lineCount - 1);
    const auto it = std::upper_bound(m_blockFirstLine.begin(), m_blockFirstLine.end(), line);
    const int b = int(it - m_blockFirstLine.begin()) - 1;
    const QTextBlock block = document()->findBlockByNumber(std::max(b, 0));
    const int local = line - m_blockFirstLine[std::max(b, 0)];
    const QTextLayout *layout = block.layout();
    if (layout && local < layout->lineCount())
        return block.position() + layout->lineAt(local).textStart();
    return block.position();
}

int CBrowserEditCtrl::PositionY(int position) const
{
    const QTextDocument *doc = document();
    position = std::clamp(position, 0, TextLength());
    const QTextBlock block = doc->findBlock(position);
    if (!block.isValid())
        return 0;
    qreal y = doc->documentLayout()->blockBoundingRect(block).top();
    if (const QTextLayout *layout = block.layout(); layout && layout->lineCount() > 0) {
        const QTextLine l = layout->lineForTextPosition(position - block.position());
        if (l.isValid())
            y += l.y();
    }
    return int(y) - verticalScrollBar()->value();
}

int CBrowserEditCtrl::TextBottom() const
{
    const QTextBlock last = document()->lastBlock();
    return int(document()->documentLayout()->blockBoundingRect(last).bottom()) -
           verticalScrollBar()->value();
}

int CBrowserEditCtrl::FirstVisibleLine() const
{
    return LineFromChar(LineStartAtY(1));
}

int CBrowserEditCtrl::VisibleEnd() const
{
    // The first line whose top lies below the client area.
    const int height = ClientHeight();
    const int start = LineStartAtY(height + 1);
    if (PositionY(start) > height)
        return start;
    const QTextBlock block = document()->findBlock(start);
    const QTextLayout *layout = block.layout();
    const QTextLine line =
        layout ? layout->lineForTextPosition(start - block.position()) : QTextLine();
    if (line.isValid() && line.lineNumber() + 1 < layout->lineCount())
        return block.position() + layout->lineAt(line.lineNumber() + 1).textStart();
    const QTextBlock next = block.next();
    return next.isValid() ? next.position() : TextLength() + 1;
}

int CBrowserEditCtrl::ClientHeight() const
{
    return viewport()->height();
}

void CBrowserEditCtrl::ScrollToLine(int line)
{
    const int pos = LineIndex(line);
    const int y = PositionY(pos) + verticalScrollBar()->value();
    verticalScrollBar()->setValue(y);
}

bool CBrowserEditCtrl::event(QEvent *event)
{
    // Ctrl+Y belongs to the text while it has the focus.
    if (event->type() == QEvent::ShortcutOverride && IsRedoKey(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return CRichEdit50Ctrl::event(event);
}

void CBrowserEditCtrl::keyPressEvent(QKeyEvent *event)
{
    m_lastKeyEnter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (event->matches(QKeySequence::Undo)) {
        emit UndoRequested();
        event->accept();
        return;
    }
    if (IsRedoKey(event)) {
        emit RedoRequested();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste))
        StripClipboardRtfHyperlinks();
    // A key that scrolls tells it through scrollContentsBy.
    CRichEdit50Ctrl::keyPressEvent(event);
}

void CBrowserEditCtrl::mousePressEvent(QMouseEvent *event)
{
    emit Activated();
    CRichEdit50Ctrl::mousePressEvent(event);
}

void CBrowserEditCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    CRichEdit50Ctrl::mouseReleaseEvent(event);
    emit MouseReleasedAt(event->position().toPoint(), event->button());
    if (event->button() == Qt::RightButton)
        emit ContextRequested(event->globalPosition().toPoint());
}

void CBrowserEditCtrl::mouseMoveEvent(QMouseEvent *event)
{
    CRichEdit50Ctrl::mouseMoveEvent(event);
    emit MouseMovedAt(event->position().toPoint());
}

void CBrowserEditCtrl::contextMenuEvent(QContextMenuEvent *event)
{
    // The frame shows the text's menu on the right button's release.
    event->accept();
}

void CBrowserEditCtrl::insertFromMimeData(const QMimeData *source)
{
    if (!source || isReadOnly())
        return;
    qsizetype bytes = 0;
    for (const QString &format : source->formats())
        bytes = std::max(bytes, source->data(format).size());
    if (bytes > MAX_PASTE_BYTES)
        return;
    QTextCursor block = textCursor();
    const int start = block.selectionStart();
    const int lengthBefore = TextLength() - (block.selectionEnd() - start);
    block.beginEditBlock();
    CRichEdit50Ctrl::insertFromMimeData(source);
    const int end = start + (TextLength() - lengthBefore);
    if (end > start) {
        QTextCursor range(document());
        range.setPosition(start);
        range.setPosition(end, QTextCursor::KeepAnchor);
        QTextCharFormat plain;
        plain.setAnchor(false);
        plain.setAnchorHref(QString());
        range.mergeCharFormat(plain);
        // mergeCharFormat keeps an anchor property it is told to clear, so
        // fragments that still carry one lose it one by one.
        for (QTextBlock b = document()->findBlock(start); b.isValid() && b.position() < end;
             b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (!f.isValid() || !f.charFormat().isAnchor())
                    continue;
                const int fs = std::max(f.position(), start);
                const int fe = std::min(f.position() + f.length(), end);
                if (fs >= fe)
                    continue;
                QTextCharFormat format = f.charFormat();
                format.clearProperty(QTextFormat::IsAnchor);
                format.clearProperty(QTextFormat::AnchorHref);
                format.clearProperty(QTextFormat::AnchorName);
                QTextCursor c(document());
                c.setPosition(fs);
                c.setPosition(fe, QTextCursor::KeepAnchor);
                c.setCharFormat(format);
            }
        }
    }
    block.endEditBlock();
    // What would take the text past the editor's limit does not come in.
    if (TextLength() > GetLimitText())
        emit UndoRequested();
}

QMimeData *CBrowserEditCtrl::createMimeDataFromSelection() const
{
    QMimeData *data = CRichEdit50Ctrl::createMimeDataFromSelection();
    const QTextCursor cursor = textCursor();
    data->setData(QLatin1String(SELECTION_ORIGIN_MIME),
                  QByteArray::number(m_dragTag) + ' ' +
                      QByteArray::number(document()->revision()) + ' ' +
                      QByteArray::number(cursor.selectionStart()) + ' ' +
                      QByteArray::number(cursor.selectionEnd()));
    return data;
}

bool CBrowserEditCtrl::IsOwnSelection(const QMimeData *data, int &from, int &to) const
{
    if (!data || !data->hasFormat(QLatin1String(SELECTION_ORIGIN_MIME)))
        return false;
    const QList<QByteArray> parts = data->data(QLatin1String(SELECTION_ORIGIN_MIME)).split(' ');
    if (parts.size() != 4 || parts[0].toULongLong() != m_dragTag ||
        parts[1].toInt() != document()->revision())
        return false;
    from = parts[2].toInt();
    to = parts[3].toInt();
    // Still the selection it was taken from, unchanged since.
    const QTextCursor cursor = textCursor();
    return from < to && cursor.selectionStart() == from && cursor.selectionEnd() == to;
}

void CBrowserEditCtrl::dropEvent(QDropEvent *event)
{
    int from = 0, to = 0;
    if (isReadOnly() || event->dropAction() != Qt::MoveAction ||
        !IsOwnSelection(event->mimeData(), from, to)) {
        CRichEdit50Ctrl::dropEvent(event);
        return;
    }
    // The text's own selection moved inside it. Qt would remove it and
    // insert a copy in one change report that tells nothing of the move;
    // here the move is announced first, so that the marks go with the words.
    QDragLeaveEvent leave;
    CRichEdit50Ctrl::dragLeaveEvent(&leave); // takes the drop caret away
    const int at = cursorForPosition(event->position().toPoint()).position();
    if (at < from || at > to)
        MoveText(from, to - from, at > to ? at - (to - from) : at);
    // Accepted as a move onto the source itself: the drag removes nothing.
    event->acceptProposedAction();
}

void CBrowserEditCtrl::MoveText(int from, int length, int to)
{
    QTextCursor source(document());
    source.setPosition(from);
    source.setPosition(from + length, QTextCursor::KeepAnchor);
    const QTextDocumentFragment fragment = source.selection();
    emit TextMoving(from, length, to);
    source.beginEditBlock();
    source.removeSelectedText();
    QTextCursor target(document());
    target.setPosition(to);
    target.insertFragment(fragment);
    source.endEditBlock();
    QTextCursor moved(document());
    moved.setPosition(to);
    moved.setPosition(std::min(to + length, TextLength()), QTextCursor::KeepAnchor);
    setTextCursor(moved);
}

void CBrowserEditCtrl::resizeEvent(QResizeEvent *event)
{
    CRichEdit50Ctrl::resizeEvent(event);
    m_linesValid = false;
}

void CBrowserEditCtrl::scrollContentsBy(int dx, int dy)
{
    CRichEdit50Ctrl::scrollContentsBy(dx, dy);
    if (dy != 0)
        emit Scrolled();
}

// ---------------------------------------------------------------------------

CBrowserHeader::CBrowserHeader(QWidget *parent, int bitmap) : QHeaderView(Qt::Horizontal, parent)
{
    // The items carry no text, only the images of their columns.
    const QList<QPixmap> images = LoadBundleImages(bitmap, QColor(0xFF, 0x00, 0xFF), 9);
    auto *model = new QStandardItemModel(0, 2, this);
    for (int c = 0; c < 2; ++c) {
        auto *item = new QStandardItem;
        if (c < images.size())
            item->setData(images.at(c), Qt::DecorationRole);
        model->setHorizontalHeaderItem(c, item);
    }
    setModel(model);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSectionsMovable(true);
    setSectionsClickable(false);
    setHighlightSections(false);
    setMinimumSectionSize(0);
    setStretchLastSection(false);
    setFixedHeight(14);
}

void CBrowserHeader::GetOrder(int order[2]) const
{
    order[0] = logicalIndex(0);
    order[1] = logicalIndex(1);
    if (order[0] < 0 || order[1] < 0) {
        order[0] = 0;
        order[1] = 1;
    }
}

void CBrowserHeader::SetOrder(const int order[2])
{
    const QSignalBlocker block(this);
    if (logicalIndex(0) != order[0])
        swapSections(0, 1);
}
