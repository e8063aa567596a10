/*
 * Builds a formatting tool bar from a layout table and keeps it in step with the editor's
 * selection. The two layouts at the end feed one shared constructor, which turns each entry into
 * the font boxes, a separator or a button. A click or a finished font box only emits
 * commandTriggered; its receiver can read the boxes through GetFontName and GetFontSize. In the
 * other direction, SyncWithSelection asks the source for the selection's format and sets the
 * controls from it. The source is held as a plain pointer and must outlive those calls.
 */
#include "panes/text_format_bar.h"

#include "platform/ui_strings.h"
#include "ui/color_menu.h"
#include "ui/flat_combo_box.h"
#include "ui/font_boxes.h"
#include "ui/ui_utils.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

const int CCharFormatBar::FONT_SIZES[16] = {8,  9,  10, 11, 12, 14, 16, 18,
                                            20, 22, 24, 26, 28, 36, 48, 72};

std::function<QIcon(int)> CCharFormatBar::s_iconFor;

namespace
{
// The tool tip of a command: the text after the first line break of its
// string, trimmed, at most 79 characters.
QString ToolTipOf(int command)
{
    // "Make bold", a line break and " Bold " give the tip "Bold"; a string without a line break
    // gives an empty tip.
    const QString text = UiString(command);
    const int brk = text.indexOf(QLatin1Char('\n'));
    return brk < 0 ? QString() : text.mid(brk + 1).trimmed().left(79);
}

QString FallbackLabel(int command)
{
    switch (command) {
    case ID_FORMAT_BOLD:
        return QStringLiteral("B");
    case ID_FORMAT_ITALIC:
        return QStringLiteral("I");
    case ID_FORMAT_UNDERLINE:
        return QStringLiteral("U");
    default: {
        QString text = UiString(command);
        // Without a line break indexOf gives -1, and left(-1) returns the whole string. An empty
        // result falls back to the command's number, so the button is never blank.
        text = text.left(text.indexOf(QLatin1Char('\n'))).remove(QLatin1Char('&'));
        return text.isEmpty() ? QString::number(command) : text;
    }
    }
}
} // namespace

CCharFormatBar::CCharFormatBar(const CharFormatBarLayout &layout, CCharFormatSource *source,
                               QWidget *parent)
    : QToolBar(parent), m_layout(layout), m_pSource(source)
{
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(16, 16));
    for (int i = 0; i < m_layout.buttons.size(); ++i) {
        const int command = m_layout.buttons[i];
        // Tested before the separators because the slot's own entry is 0 too. In the memo layout
        // entry 0 becomes the boxes and entry 1 stays a separator.
        if (i == m_layout.comboSlot) {
            auto *boxes = new QWidget(this);
            boxes->setFixedWidth(COMBO_SLOT_WIDTH);
            m_pName = new CFlatComboBox(Qt::white, boxes);
            m_pName->setObjectName(QStringLiteral("fontName"));
            m_pName->setEditable(true);
            m_pName->setInsertPolicy(QComboBox::NoInsert);
            m_pName->setGeometry(0, 0, 206, 24);
            m_pSize = new CFlatComboBox(Qt::white, boxes);
            m_pSize->setObjectName(QStringLiteral("fontSize"));
            m_pSize->setEditable(true);
            m_pSize->setInsertPolicy(QComboBox::NoInsert);
            // A size is taken as typed: "3" is not completed to "36".
            m_pSize->setCompleter(nullptr);
            m_pSize->setGeometry(210, 0, 50, 24);
            for (int size : FONT_SIZES)
                m_pSize->addItem(QString::number(size));
            // Adding the first item to an empty box selects it; -1 undoes that, so no size shows
            // before a selection is read.
            m_pSize->setCurrentIndex(-1);
            // Typed text counts when Enter ends it; the editor then has the keys.
            const auto editor = [this] { return m_pSource ? m_pSource->FormattedEditor() : nullptr; };
            ConnectFontBox(m_pName, this, [this] { emit commandTriggered(ID_FORMAT_NAME_BOX); }, editor);
            ConnectFontBox(m_pSize, this, [this] { emit commandTriggered(ID_FORMAT_SIZE_BOX); }, editor);
            QAction *slot = addWidget(boxes);
            m_actions.append(slot);
            continue;
        }
        if (command == 0) {
            m_actions.append(addSeparator());
            continue;
        }
        // The icon comes from the bar's strip, else from s_iconFor, else a text label stands in.
        // The hook is asked only while the bar is built, so it must be set before that.
        QIcon icon = BarStripIcon(m_layout.bitmap, m_layout.images.value(i, -1));
        if (icon.isNull() && s_iconFor)
            icon = s_iconFor(command);
        QAction *action = icon.isNull() ? addAction(FallbackLabel(command)) : addAction(icon, QString());
        action->setData(command);
        action->setToolTip(ToolTipOf(command));
        if (command == ID_FORMAT_BOLD || command == ID_FORMAT_ITALIC ||
            command == ID_FORMAT_UNDERLINE)
            action->setCheckable(true);
        if (command == ID_FORMAT_BOLD) {
            QFont f = font();
            f.setBold(true);
            action->setFont(f);
        }
        // Qt flips a checkable action before it emits triggered, so the handler flips it back.
        // setChecked does not emit triggered, so the command is not repeated.
        connect(action, &QAction::triggered, this, [this, command, action] {
            // The window decides the state from the text; the button only asks.
            if (action->isCheckable())
                action->setChecked(!action->isChecked());
            emit commandTriggered(command);
        });
        m_actions.append(action);
    }
    // Has to follow the loop: SetColorImage finds the colour button through m_actions.
    SetColorImage(GetColorIndex(0, 0) + m_layout.colorImageOffset);
}

// " 12 " gives 12; "10.5", letters, an empty field or a bar without a size box give 0.
int CCharFormatBar::GetFontSize() const
{
    bool ok = false;
    const int size = m_pSize ? m_pSize->currentText().trimmed().toInt(&ok) : 0;
    return ok ? size : 0;
}

QString CCharFormatBar::GetFontName() const
{
    return m_pName ? m_pName->currentText().left(31) : QString();
}

void CCharFormatBar::FillFontCombo(const QStringList &names)
{
    if (!m_pName)
        return;
    QStringList sorted = names;
    sorted.sort(Qt::CaseInsensitive);
    // The first name added to an empty box would become its text, so the text is saved here and
    // put back afterwards.
    const QString current = m_pName->currentText();
    for (const QString &name : std::as_const(sorted))
        m_pName->addItem(name);
    m_pName->setEditText(current);
}

QAction *CCharFormatBar::ButtonAction(int command) const
{
    // Separators and the box slot carry no data, which reads as 0; the test of command keeps a
    // search for 0 from returning one of them.
    for (QAction *action : m_actions)
        if (action && action->data().toInt() == command && command != 0)
            return action;
    return nullptr;
}

bool CCharFormatBar::IsButtonChecked(int command) const
{
    QAction *action = ButtonAction(command);
    return action && action->isChecked();
}

QIcon CCharFormatBar::ColorIcon(int image) const
{
    // The strip holds one image per colour of the colour menu.
    if (const QIcon icon = BarStripIcon(m_layout.bitmap, image); !icon.isNull())
        return icon;
    // Drawn when the strip has no such image: a letter above a bar of the colour. Taking the
    // offset off gives the colour index back: with the logbook's offset of 3, image 5 stands for
    // index 2.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(11);
    painter.setFont(f);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, 16, 12), Qt::AlignCenter, QStringLiteral("A"));
    const std::uint32_t c = GetColorIndexColor(image - m_layout.colorImageOffset);
    // Red is in the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255.
    painter.fillRect(QRect(1, 12, 14, 4), QColor(int(c & 0xFF), int((c >> 8) & 0xFF),
                                               int((c >> 16) & 0xFF)));
    painter.setPen(Qt::gray);
    painter.drawRect(QRect(1, 12, 13, 3));
    return QIcon(pixmap);
}

void CCharFormatBar::SetColorImage(int image)
{
    m_colorImage = image;
    if (QAction *action = ButtonAction(ID_FORMAT_COLOR))
        action->setIcon(ColorIcon(image));
}

void CCharFormatBar::SetUiFont(const QFont &font)
{
    if (m_pName)
        m_pName->setFont(font);
    if (m_pSize)
        m_pSize->setFont(font);
}

void CCharFormatBar::SyncWithSelection()
{
    RichCharFormat format;
    // The mask goes in naming the attributes wanted and comes back with those that are uniform. A
    // selection that is partly bold lacks CFM_BOLD, so its button shows as off.
    format.mask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET | CFM_BOLD | CFM_ITALIC |
                  CFM_UNDERLINE | CFM_LINK;
    if (!m_pSource || !m_pSource->GetSelectionCharFormat(format))
        return;
    auto check = [this](int command, bool on) {
        if (QAction *action = ButtonAction(command)) {
            action->setEnabled(true);
            action->setChecked(on);
        }
    };
    check(ID_FORMAT_BOLD, (format.mask & CFM_BOLD) && (format.effects & CFE_BOLD));
    check(ID_FORMAT_ITALIC, (format.mask & CFM_ITALIC) && (format.effects & CFE_ITALIC));
    // Links are drawn underlined; that does not count as underline.
    check(ID_FORMAT_UNDERLINE, (format.mask & CFM_UNDERLINE) &&
                                   (format.effects & CFE_UNDERLINE) &&
                                   !(format.effects & CFE_LINK));
    ShowSelectionFont(m_pName, m_pSize, format);
    // Mixed colours leave the button's image as it was; a colour already shown is skipped, which
    // saves building the icon again.
    if ((format.mask & CFM_COLOR) &&
        GetColorIndexColor(m_colorImage - m_layout.colorImageOffset) != format.textColor)
        SetColorImage(GetColorIndex(0, format.textColor) + m_layout.colorImageOffset);
}

void CCharFormatBar::mouseReleaseEvent(QMouseEvent *event)
{
    QToolBar::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        SyncWithSelection();
}

QIcon BarStripIcon(int bitmapId, int index)
{
    if (bitmapId <= 0 || index < 0)
        return QIcon();
    // The strip is loaded anew on each call, and value() turns an index past its end into a null
    // icon.
    const QList<QIcon> images = LoadBundleIcons(bitmapId, QColor(0, 255, 255), 16, 17);
    return images.value(index);
}

CharFormatBarLayout CTextFormatBar::Layout()
{
    CharFormatBarLayout layout;
    layout.buttons = {0, 0, ID_FORMAT_BOLD, ID_FORMAT_ITALIC, ID_FORMAT_UNDERLINE, ID_FORMAT_COLOR,
                      0, ID_FORMAT_DATE_STAMP};
    layout.comboSlot = 0;
    layout.colorButton = 5;
    layout.colorImageOffset = 0;
    layout.bitmap = 3017;
    // Runs parallel to buttons: entry 5, the colour button, has image 3. A button inserted earlier
    // needs its image at the same place, and comboSlot and colorButton shifted to match.
    layout.images = {-1, -1, 0, 1, 2, 3, -1, 20};
    return layout;
}

// Layout() is static, so it can be called before the base class is constructed.
CTextFormatBar::CTextFormatBar(CCharFormatSource *source, QWidget *parent)
    : CCharFormatBar(Layout(), source, parent)
{
}

CharFormatBarLayout CLogbookToolBar::Layout()
{
    CharFormatBarLayout layout;
    layout.buttons = {ID_LOG_NEW_ENTRY, 0, ID_MEMO_PRINT, ID_MEMO_SAVE_RTF, 0, 0, 0,
                      ID_FORMAT_BOLD, ID_FORMAT_ITALIC, ID_FORMAT_UNDERLINE, ID_FORMAT_COLOR, 0,
                      ID_TOOL_CLOSE};
    // Entries 4 and 6 stay separators on either side of the boxes.
    layout.comboSlot = 5;
    layout.colorButton = 10;
    layout.colorImageOffset = 3;
    layout.bitmap = 246;
    layout.images = {0, -1, 1, 2, -1, -1, -1, 3, 4, 5, 6, -1, 23};
    return layout;
}

CLogbookToolBar::CLogbookToolBar(CCharFormatSource *source, QWidget *parent)
    : CCharFormatBar(Layout(), source, parent)
{
}
