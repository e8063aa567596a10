#pragma once

#include "platform/rich_text_document.h"

#include <QPointer>
#include <QTextEdit>

#include <memory>

class QSyntaxHighlighter;

// Window styles the rich-edit control understands when it is created.
namespace RichEditStyle
{
constexpr quint32 CENTER = 0x0001;
constexpr quint32 RIGHT = 0x0002;
constexpr quint32 MULTILINE = 0x0004;
constexpr quint32 AUTOVSCROLL = 0x0040;
constexpr quint32 AUTOHSCROLL = 0x0080;
constexpr quint32 NOHIDESEL = 0x0100;
constexpr quint32 READONLY = 0x0800;
constexpr quint32 HSCROLL = 0x00100000;
constexpr quint32 VSCROLL = 0x00200000;
constexpr quint32 VISIBLE = 0x10000000;
constexpr quint32 CHILD = 0x40000000;
} // namespace RichEditStyle

// Qt's text widgets need no library loaded; start-up keeps this step, with
// its failure branch, where the editor is first needed.
bool LoadRichEditLibrary();

// The one rich-text control of the program: a QTextEdit whose text, positions
// and RTF go through CRichTextDocument, so what it shows and what the data
// layer computes agree character for character. Clipboard and drops carry
// RTF ("text/rtf") through our own reader and writer, which keeps pasted
// content inside the position model.
class CRichEdit50Ctrl : public QTextEdit
{
    Q_OBJECT

public:
    explicit CRichEdit50Ctrl(QWidget *parent = nullptr);
    ~CRichEdit50Ctrl() override;

    // Places the control in the parent with the given styles and id.
    virtual bool Create(quint32 style, const QRect &rect, QWidget *parent, int id);
    int ControlId() const { return m_id; }

    virtual int AutoUrlDetect(bool detect);
    virtual int FindTextInRange(int first, int last, int flags, const QString *text);
    virtual int FindTextStruct(int flags, const RichFindText *find);
    virtual int SetTextMode(int mode);
    virtual int GetTextMode();
    virtual int ReplaceSelUnicode(const QString *text);
    virtual int SetTextUnicode(const QString *text);
    // Copies at most bufferBytes / 2 - 1 characters and a terminating zero.
    virtual int GetTextUnicode(char16_t *buffer, int bufferBytes);
    virtual int GetTextLengthUnicode();
    virtual int GetSelTextUnicode(char16_t *buffer, int bufferBytes);
    virtual int SetCharFormatAll(const RichCharFormat &format);
    virtual COLORREF SetBackgroundColor(COLORREF color);
    virtual int SetSelCharFormat2(const RichCharFormat &format);
    virtual void StreamInRtf(const QByteArray *rtf, bool replaceSelection);
    virtual void StreamOutRtf(QByteArray &rtf, bool selectionOnly, bool withObjects);

    // The same as QString, for callers that need no buffer.
    QString GetTextUnicode();
    QString GetSelTextUnicode();
    QString GetTextRange(int start, int end);
    void SetSel(int start, int end);
    void GetSel(int &start, int &end);
    RichCharFormat GetSelCharFormat();
    void SetLimitText(int limit) { m_limit = limit; }
    int GetLimitText() const { return m_limit; }
    bool IsUrlDetection() const { return m_autoUrl; }

    // The core over this control's document, with the control's selection.
    CRichTextDocument &Core();

    // The web or mail address at a character position, with its range; empty
    // when there is none. Detected addresses are only shown as links: they are
    // not part of the text's formats and never written to its RTF.
    QString UrlAt(int position, int *start = nullptr, int *end = nullptr);

    // The width the text is laid out at when the window is too narrow for
    // it (0: the window's width).
    int LayoutWidthFloor() const { return m_widthFloor; }

signals:
    // A click on a detected address (with URL detection on).
    void LinkActivated(const QString &url, int start, int end);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    // Operations run on the core with the control's cursor and hand the
    // resulting selection back.
    template <typename F> auto WithCore(F f);
    struct LayoutLoad;
    // Qt lays a text out on one endless page that ends at 8,388,607 pixels;
    // a text laid out taller than that never finishes its layout. Where the
    // text would grow that tall at the window's width, with the fonts,
    // pictures and paragraph spacing it has, it is laid out wider and the
    // window shows the start of its lines.
    void KeepLayoutHeight();
    // Every change of the text, whatever made it (typing, a paste, a new
    // text, a new format, undo and redo), is reported before Qt lays it out:
    // the width is made to suit the changed text there, so that no change is
    // ever laid out at a width too narrow for it.
    void WatchDocument();
    void KeepLayoutHeightAfter(int position, int added);
    // The text's height were every character on a line of its own.
    qreal TallestPossible() const;
    // The same for a range of the text, counted no further than past `limit`.
    qreal TallestPossible(int position, int length, qreal limit) const;
    // The narrowest width that keeps the text's layout within reach; 0 when
    // the window's width does.
    int WidthFloor();
    // The text's load, measured again after each change of the text.
    const LayoutLoad &MeasuredLoad();

    std::unique_ptr<CRichTextDocument> m_core;
    int m_id = 0;
    int m_widthFloor = 0;
    // The most the text can be high at the width it is laid out at, as far
    // as known since it was last measured; -1: to be measured.
    qreal m_heightBound = -1;
    std::unique_ptr<LayoutLoad> m_load;
    QPointer<QTextDocument> m_loadDocument;
    QMetaObject::Connection m_loadWatch;
    bool m_loadValid = false;
    int m_limit = 10000000;
    bool m_autoUrl = false;
    QSyntaxHighlighter *m_urlHighlighter = nullptr;
};
