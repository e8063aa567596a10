#pragma once

#include "ui/bundle_images.h"

#include <QList>
#include <QString>
#include <QVector>

class CRichEdit50Ctrl;
class QColor;
class QImage;
class QPainter;
class QPixmap;
class QRect;
class QAbstractButton;
class QKeyEvent;
class QMessageBox;
class QWidget;

// Modifier keys held down now: 1 Shift, 2 Ctrl, 4 Alt (sent with clicks and drops).
constexpr int MODIFIER_SHIFT = 1;
constexpr int MODIFIER_CTRL = 2;
constexpr int MODIFIER_ALT = 4;
int GetModifierKeys();
// While a drag or a drop event is handled, the keys it came with are the
// ones GetModifierKeys gives: by the time a drop is handled the user may have
// let go of Shift or Ctrl already.
class CDragEventKeys
{
public:
    explicit CDragEventKeys(Qt::KeyboardModifiers modifiers);
    ~CDragEventKeys();
    CDragEventKeys(const CDragEventKeys &) = delete;
    CDragEventKeys &operator=(const CDragEventKeys &) = delete;

private:
    int m_previous;
};

// Keeps a message box whole on the screen (`available`, or where unset the
// available part of the screen it shows on): a text too long for that is
// cut at a line or word with an ellipsis, and the whole of it can still be
// read in the box's details, a scrolled field. Call it after the box's text
// is set and before it is shown.
void KeepMessageBoxOnScreen(QMessageBox &box, const QRect &available);
void KeepMessageBoxOnScreen(QMessageBox &box);

// Paragraph geometry and excerpts of a rich-edit control (see text_utils.h).
void GetParagraphBounds(CRichEdit50Ctrl *control, QVector<int> &bounds);
void GetParagraphBreaks(CRichEdit50Ctrl *control, QVector<int> &breaks);
QString GetPlainTextExcerpt(CRichEdit50Ctrl *control, int start, int end, int maxLength);

// A hidden, read-only rich edit for conversions off screen, owned by the
// caller: a child of the main window (id 506), 500 x 500, text limit
// 10,000,000 characters, Arial 10 pt.
CRichEdit50Ctrl *CreateScratchRichEdit();

// Takes the switches after hyperlink addresses out of the clipboard's rich
// text; true when the clipboard was changed.
bool StripClipboardRtfHyperlinks();

// Opens a linked file with the desktop's handler (OpenLinkedFile); when it is
// refused (a program, a missing file) or cannot be opened, a warning over
// `parent` tells the user why.
bool OpenLinkedFileForUser(QWidget *parent, const QString &file, const QString &folder);

// The address a link opens: only http and https ("www." is taken as http);
// empty for anything else, so a link never starts a program or opens a file.
QString WebAddressOfLink(const QString &text);

// Saves an image of the whole window as a BMP file through the replacing
// writer; false, with the reason in `error`, when it cannot.
bool SaveWindowAsBmp(QWidget *window, const QString &path, QString *error = nullptr);

// A tool window opened again: shown (restored when minimised), raised and
// given the focus.
void BringToolWindowForward(QWidget *window);

// The question before a text export: Unicode, or else the configured 8-bit
// code page, named ("Windows-1252").
QString UnicodeExportQuestion();

// Enter (without modifiers) that a dialog's controls left presses the
// dialog's OK button; true when it did.
bool PressOnEnter(QKeyEvent *event, QAbstractButton *button);

// A one-pixel 3D frame round the rectangle: top and left in one colour,
// bottom and right in the other.
void Draw3dRect(QPainter &painter, const QRect &rect, const QColor &topLeft,
                const QColor &bottomRight);
