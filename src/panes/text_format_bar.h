#pragma once

#include "platform/rich_text_document.h"

#include <QIcon>
#include <QList>
#include <QToolBar>

#include <functional>

class CFlatComboBox;
class QAction;

// Commands of the character-format bars.
enum TextFormatCommand : int {
    ID_FORMAT_SIZE_BOX = 500,
    ID_FORMAT_NAME_BOX = 501,
    ID_FORMAT_BOLD = 32799,
    ID_FORMAT_ITALIC = 32800,
    ID_FORMAT_UNDERLINE = 32802,
    ID_FORMAT_COLOR = 32773,
    ID_FORMAT_DATE_STAMP = 30009,
    ID_LOG_NEW_ENTRY = 5787,
    ID_MEMO_PRINT = 5777,
    ID_MEMO_SAVE_RTF = 5778,
    ID_TOOL_CLOSE = 8,
};

// What a bar asks its window: the character format of the editor's selection
// (its mask says which attributes are uniform). False when there is no editor.
class CCharFormatSource
{
public:
    virtual ~CCharFormatSource() = default;
    virtual bool GetSelectionCharFormat(RichCharFormat &format) = 0;
    // The editor that has the keys again once a font box has done its work;
    // null when there is none to type in.
    virtual QWidget *FormattedEditor() { return nullptr; }
};

// How one of the two bars is laid out.
struct CharFormatBarLayout {
    QList<int> buttons;   // command ids in order, 0 a separator
    int comboSlot = 0;    // the separator that becomes the two boxes
    int colorButton = 0;  // index of the colour button
    int colorImageOffset = 0; // the button image is the colour index plus this
    int bitmap = 0;           // the bar's image strip (16-pixel images)
    QList<int> images;        // image of each button in the strip, -1 none
};

// Image `index` of a bar's strip of 16-pixel images with the cyan mask; a
// null icon when the strip or the image is missing.
QIcon BarStripIcon(int bitmapId, int index);

// A tool bar with a font-name box, a font-size box, bold, italic and underline
// buttons and a text-colour button, kept in step with the selection of its
// window's editor. It formats nothing itself: its commands go to the window
// (commandTriggered), which applies them.
class CCharFormatBar : public QToolBar
{
    Q_OBJECT

public:
    static constexpr int COMBO_SLOT_WIDTH = 262;
    static const int FONT_SIZES[16];

    CCharFormatBar(const CharFormatBarLayout &layout, CCharFormatSource *source,
                   QWidget *parent = nullptr);

    // The size box's text as a decimal number; 0 when it holds none.
    int GetFontSize() const;
    // The name box's text, at most 31 characters.
    QString GetFontName() const;
    void FillFontCombo(const QStringList &names);
    void SyncWithSelection();

    QAction *ButtonAction(int command) const;
    bool IsButtonChecked(int command) const;
    // The colour button's image number (the colour index plus the offset).
    int ColorImage() const { return m_colorImage; }
    void SetColorImage(int image);
    CFlatComboBox *NameBox() const { return m_pName; }
    CFlatComboBox *SizeBox() const { return m_pSize; }
    void SetUiFont(const QFont &font);

    // Icons of the bar's commands; the frame supplies its own.
    static std::function<QIcon(int command)> s_iconFor;

signals:
    void commandTriggered(int command);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QIcon ColorIcon(int image) const;

    CharFormatBarLayout m_layout;
    CCharFormatSource *m_pSource;
    CFlatComboBox *m_pName = nullptr;
    CFlatComboBox *m_pSize = nullptr;
    QList<QAction *> m_actions;
    int m_colorImage = -1;
};

// The bar of the memo window.
class CTextFormatBar : public CCharFormatBar
{
    Q_OBJECT
public:
    static CharFormatBarLayout Layout();
    explicit CTextFormatBar(CCharFormatSource *source, QWidget *parent = nullptr);
};

// The bar of the logbook window: the entry, print and export commands, then
// the format controls and close.
class CLogbookToolBar : public CCharFormatBar
{
    Q_OBJECT
public:
    static CharFormatBarLayout Layout();
    explicit CLogbookToolBar(CCharFormatSource *source, QWidget *parent = nullptr);
};
