/*
 * Small helpers for windows and dialogs: modifier keys, rich-edit text, clipboard RTF, message
 * boxes, links and BMP export. The paragraph and excerpt functions only guard against a null
 * control and forward to the overloads that take its core. The changing state kept here between
 * calls is g_dragEventKeys: a CDragEventKeys object sets it for its own lifetime and
 * GetModifierKeys reads it. KeepMessageBoxOnScreen measures text with TextHeightAt before it
 * decides whether to cut.
 */
#include "ui/ui_utils.h"

#include <QUrl>

#include "platform/codepage.h"
#include "platform/file_utils.h"
#include "platform/ui_strings.h"
#include "platform/text_utils.h"
#include "shell/app_globals.h"
#include "shell/nobody_answers.h"
#include "ui/rich_edit50_ctrl.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QRegularExpression>
#include <QFontMetrics>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{
// The keys of the drag or drop event being handled, -1 for none.
int g_dragEventKeys = -1;

// Adds up the bits: Shift with Alt gives 1 + 4 = 5. Other modifiers are dropped, so the result is
// 0 to 7 and cannot be mistaken for the -1 that means no event.
int KeysOf(Qt::KeyboardModifiers m)
{
    int keys = 0;
    if (m & Qt::ShiftModifier)
        keys |= MODIFIER_SHIFT;
    if (m & Qt::ControlModifier)
        keys |= MODIFIER_CTRL;
    if (m & Qt::AltModifier)
        keys |= MODIFIER_ALT;
    return keys;
}
} // namespace

CDragEventKeys::CDragEventKeys(Qt::KeyboardModifiers modifiers) : m_previous(g_dragEventKeys)
{
    g_dragEventKeys = KeysOf(modifiers);
}

// Puts back the earlier value, not -1, so that the end of a nested event leaves the outer event's
// keys in force.
CDragEventKeys::~CDragEventKeys()
{
    g_dragEventKeys = m_previous;
}

int GetModifierKeys()
{
    // 0 is an answer too: a drag without keys must not fall through to the live keyboard.
    if (g_dragEventKeys >= 0)
        return g_dragEventKeys;
    return KeysOf(QGuiApplication::queryKeyboardModifiers());
}

void GetParagraphBounds(CRichEdit50Ctrl *control, QVector<int> &bounds)
{
    // The list is emptied so that the caller does not go on with bounds from an earlier call.
    if (!control) {
        bounds.clear();
        return;
    }
    GetParagraphBounds(&control->Core(), bounds);
}

void GetParagraphBreaks(CRichEdit50Ctrl *control, QVector<int> &breaks)
{
    if (!control) {
        breaks.clear();
        return;
    }
    GetParagraphBreaks(&control->Core(), breaks);
}

QString GetPlainTextExcerpt(CRichEdit50Ctrl *control, int start, int end, int maxLength)
{
    if (!control)
        return QString();
    return GetPlainTextExcerpt(&control->Core(), start, end, maxLength);
}

CRichEdit50Ctrl *CreateScratchRichEdit()
{
    QWidget *mainWindow = nullptr;
    // The first main window found becomes the parent; without one the control is created with a
    // null parent.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow *>(w)) {
            mainWindow = w;
            break;
        }
    }
    auto *edit = new CRichEdit50Ctrl;
    using namespace RichEditStyle;
    // Constructing and creating are separate steps. When the second fails the object is deleted
    // here, because the caller gets only null.
    if (!edit->Create(CHILD | READONLY | MULTILINE | VSCROLL | AUTOVSCROLL | NOHIDESEL,
                      QRect(0, 0, 500, 500), mainWindow, 506)) {
        delete edit;
        return nullptr;
    }
    edit->SetLimitText(10000000);
    RichCharFormat format;
    format.mask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC;
    format.faceName = QStringLiteral("Arial");
    // Twentieths of a point: 200 / 20 = 10 pt.
    format.height = 200;
    edit->SetCharFormatAll(format);
    return edit;
}

bool StripClipboardRtfHyperlinks()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || !data->hasFormat(QStringLiteral("text/rtf")))
        return false;
    QByteArray rtf = data->data(QStringLiteral("text/rtf"));
    // Clipboard data may carry a terminating zero with leftovers behind it; only what stands
    // before the first zero is kept.
    const qsizetype zero = rtf.indexOf('\0');
    if (zero >= 0)
        rtf.truncate(zero);
    if (!StripRtfHyperlinks(rtf))
        return false;
    // setMimeData replaces the whole clipboard content, so RTF is the one format left afterwards.
    // The clipboard takes ownership of the object.
    auto *result = new QMimeData;
    result->setData(QStringLiteral("text/rtf"), rtf);
    clipboard->setMimeData(result);
    return true;
}

QString UnicodeExportQuestion()
{
    constexpr int IDS_UNICODE_QUESTION = 100620;
    return UiFormat(UiString(IDS_UNICODE_QUESTION), {CodePageName(SystemAnsiCodePage())});
}

bool PressOnEnter(QKeyEvent *event, QAbstractButton *button)
{
    // The keypad's Enter arrives with KeypadModifier set, so that flag is masked out; Shift+Enter
    // or Ctrl+Enter is left to the caller.
    if (!button || (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) ||
        (event->modifiers() & ~Qt::KeypadModifier))
        return false;
    event->accept();
    button->click();
    return true;
}

bool OpenLinkedFileForUser(QWidget *parent, const QString &file, const QString &folder)
{
    QString reason;
    if (OpenLinkedFile(file, folder, &reason))
        return true;
    QMessageBox::warning(parent, g_appTitle, reason);
    return false;
}

bool SaveWindowAsBmp(QWidget *window, const QString &path, QString *error)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!window)
        return fail(QString::fromLocal8Bit(std::strerror(EINVAL)));
    // The window given, not its top-level: a chart or canvas saves only itself.
    const QPixmap image = window->grab();
    // A null pixmap is reported with the system's out-of-memory text.
    if (image.isNull())
        return fail(QString::fromLocal8Bit(std::strerror(ENOMEM)));
    // Made whole in memory, then written through the replacing writer: a
    // failure leaves an older file as it was.
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    // The format is named here, so the file name's extension has no say in it.
    QImageWriter encoder(&bytes, "BMP");
    if (!encoder.write(image.toImage()))
        return fail(encoder.errorString());
    return WriteFileReplacing(path, bytes.data(), error);
}

void Draw3dRect(QPainter &p, const QRect &r, const QColor &topLeft, const QColor &bottomRight)
{
    // The top and left strips stop one pixel short, which gives the top-right and bottom-left
    // corners to the second colour. For a 10 x 5 rectangle at (0, 0) the top covers x 0 to 8 and
    // the right column x 9, y 0 to 4.
    p.fillRect(r.left(), r.top(), r.width() - 1, 1, topLeft);
    p.fillRect(r.left(), r.top(), 1, r.height() - 1, topLeft);
    p.fillRect(r.right(), r.top(), 1, r.height(), bottomRight);
    p.fillRect(r.left(), r.bottom(), r.width(), 1, bottomRight);
}

QString WebAddressOfLink(const QString &text)
{
    QString address = text.trimmed();
    if (address.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        address.prepend(QLatin1String("http://"));
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    return url.toString();
}

void BringToolWindowForward(QWidget *window)
{
    if (!window)
        return;
    // show() alone would leave a minimised window minimised.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

namespace
{

// Room a message box needs beside its text: the title bar, the margins, the
// row of buttons, and the details field when it is opened.
constexpr int MESSAGE_BOX_ROOM = 340;
// The widest a message box lets its wrapped text become on its own.
constexpr int MESSAGE_TEXT_WIDTH = 500;

int TextHeightAt(const QFontMetrics &metrics, int width, const QString &text)
{
    // The rectangle limits only the width; its height is so large that the wrapped text decides
    // the result.
    return metrics.boundingRect(QRect(0, 0, width, 1 << 24), Qt::TextWordWrap, text).height();
}

} // namespace

void KeepMessageBoxOnScreen(QMessageBox &box, const QRect &available)
{
    if (available.isEmpty())
        return;
    const QString text = box.text();
    // The label breaks lines only at blanks: a long run without one (a
    // value echoed as it is stored) is given places to break.
    QString breakable = text;
    // A run of 150 characters gets a zero-width space after the 60th and the 120th. The lookahead
    // avoids a useless break at the end of a run. Nothing is inserted unless some run reaches 100.
    static const QRegularExpression longRun(QStringLiteral("(\\S{60})(?=\\S)"));
    if (breakable.contains(QRegularExpression(QStringLiteral("\\S{100}"))))
        breakable.replace(longRun, QStringLiteral("\\1\u200B"));
    // A little narrower than the box makes its text, so that the measure
    // errs on the side of room.
    const int width = std::max(100, std::min(MESSAGE_TEXT_WIDTH, available.width() / 2) * 9 / 10);
    // An area of 1920 x 1040 gives width 500 * 9 / 10 = 450 and height 1040 - 340 = 700. The lower
    // limits keep both usable on a tiny screen.
    const int height = std::max(60, available.height() - MESSAGE_BOX_ROOM);
    const QFontMetrics metrics(QApplication::font("QMessageBoxLabel"));
    QString shown = breakable;
    const bool cut = TextHeightAt(metrics, width, breakable) > height;
    if (cut) {
        // The longest beginning that fits, ended at a blank where one is near.
        const QString ellipsis = QStringLiteral("\u2026");
        // Binary search for the longest beginning that fits with its ellipsis; it relies on the
        // height not shrinking as text is added. mid is rounded up because with low 4 and high 5 a
        // mid of 4 would set low to 4 again and never end.
        qsizetype low = 0, high = breakable.size();
        while (low < high) {
            const qsizetype mid = (low + high + 1) / 2;
            if (TextHeightAt(metrics, width, breakable.left(mid) + ellipsis) <= height)
                low = mid;
            else
                high = mid - 1;
        }
        qsizetype end = low;
        // Looks back over at most 80 characters: with low 500 it tests 499 down to 420. If none is
        // a blank, the cut stays at low, inside a word.
        for (qsizetype i = low; i > 0 && i > low - 80; --i) {
            if (breakable.at(i - 1).isSpace()) {
                end = i - 1;
                break;
            }
        }
        shown = breakable.left(end).trimmed() + ellipsis;
    }
    // Inserted break points alone also count as a change. The property keeps the text as it was
    // given, without break points or ellipsis.
    if (shown != text) {
        box.setText(shown);
        box.setProperty(MESSAGE_WHOLE_TEXT, text);
    }
    // Details the caller has already set are not overwritten; the whole text is then in the
    // property only.
    if (cut && box.detailedText().isEmpty())
        box.setDetailedText(text);
}

void KeepMessageBoxOnScreen(QMessageBox &box)
{
    const QWidget *parent = box.parentWidget();
    // The parent's screen comes first, since the box opens over its parent. With no screen at all
    // the text stays as it is.
    QScreen *screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        KeepMessageBoxOnScreen(box, screen->availableGeometry());
}
