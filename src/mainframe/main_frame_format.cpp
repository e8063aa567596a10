// Edit and format commands of the open text: they act on the document
// browser and keep the format bar in step with its selection.

#include "mainframe/main_frame.h"
#include "mainframe/object_cmds_model.h"
#include "mainframe/wait_cursor.h"

#include "panes/browser_edit_ctrl.h"
#include "panes/document_browser_wnd.h"
#include "platform/rich_text_document.h"
#include "ui/color_menu.h"
#include "ui/flat_combo_box.h"
#include "ui/font_boxes.h"
#include "ui/format_bar.h"
#include "ui/popup_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>

namespace
{
constexpr int ID_BOLD = 32799;
constexpr int ID_ITALIC = 32800;
constexpr int ID_UNDERLINE = 32802;
constexpr int ID_FONT_SIZE = 500;
constexpr int ID_FONT_NAME = 501;
constexpr int ID_COLOR_MENU = 32773;
constexpr int ID_WHITE = 3015;
constexpr int ID_ALIGN_LEFT = 33249;
constexpr int ID_ALIGN_CENTER = 33250;
constexpr int ID_ALIGN_RIGHT = 33251;
constexpr int ID_EDIT_CUT = 57635;
constexpr int ID_EDIT_COPY = 57634;
constexpr int ID_EDIT_PASTE = 57637;
constexpr int ID_EDIT_UNDO = 57643;
constexpr int ID_UNDO_ALL = 33254;
constexpr int ID_WRAP_WIDTH = 33253;
// Characters per line offered when the profile holds no width yet.
constexpr int DEFAULT_WRAP_WIDTH = 40;
} // namespace

// Adds a font name to the frame's list, with the names already there folded for comparison without
// regard to case, so "Arial" and "ARIAL" share one key. The set is rebuilt from the whole list on
// each call, which costs time when many names are added one by one.
bool CMainFrame::AddFontName(const QString &face, bool raster)
{
    QSet<QString> folded;
    for (const QString &name : std::as_const(m_fontNames))
        folded.insert(name.toCaseFolded());
    return AddFontNameTo(m_fontNames, folded, face, raster);
}

// Colours the selection. The mask names the colour alone, so bold, size and the other attributes
// of the selected text are not part of the change.
void CMainFrame::OnTextColor(int commandId)
{
    if (!m_pBrowser)
        return;
    RichCharFormat format;
    format.mask = CFM_COLOR;
    format.textColor = GetMenuColor(commandId);
    // White text stays readable on a light grey page.
    m_pBrowser->SetTextColor(format, commandId == ID_WHITE);
}

// Opens the colour menu at its button on the format bar and applies the choice.
void CMainFrame::OnColorMenu()
{
    if (!m_pBrowser)
        return;
    CColorMenu menu(this);
    QAction *chosen = ExecPopupMenu(&menu, FormatBarButtonCorner(ID_COLOR_MENU));
    // A choice can arrive in two ways: as a menu action carrying its command id, or, when no
    // action comes back, as the id the menu itself remembers. The range test below drops whatever
    // is not a colour command, so closing the menu without a choice changes nothing.
    const int id = chosen ? chosen->data().toInt() : menu.ChosenId();
    if (id >= ID_COLOR_FIRST && id <= ID_COLOR_AUTO)
        OnTextColor(id);
}

void CMainFrame::SetParagraphAlignment(Qt::Alignment alignment)
{
    if (m_pBrowser)
        m_pBrowser->SetParagraphAlignment(alignment);
}

// Brings the colour button and the font boxes in line with the selection. It runs from the update
// of the colour command, so it has to stay cheap: the icon is painted anew just when the colour
// differs from the one last drawn.
void CMainFrame::SyncFormatBar()
{
    CFormatBar *bar = FormatBar();
    if (!m_pBrowser || !bar)
        return;
    const RichCharFormat format = m_pBrowser->GetSelectionCharFormat();
    // Without the colour bit in the mask the selection has no single colour, and the icon keeps
    // the last one.
    if ((format.mask & CFM_COLOR) && format.textColor != m_formatBarColor) {
        m_formatBarColor = format.textColor;
        if (QAction *action = m_pCommands->FindAction(ID_COLOR_MENU)) {
            QPixmap swatch(16, 15);
            swatch.fill(Qt::transparent);
            QPainter p(&swatch);
            p.setPen(Qt::black);
            p.setBrush(ColorFromColorref(format.textColor));
            // With its outline the bar covers one pixel more than the given size each way: rows 10
            // to 14, the last row being the bottom of the 15-pixel icon. The letter is painted
            // afterwards into the top 11 rows.
            p.drawRect(2, 10, 11, 4);
            p.setPen(Qt::darkGray);
            p.drawText(QRect(0, 0, 16, 11), Qt::AlignCenter, QStringLiteral("A"));
            // The painter has to let go of the pixmap before the icon is made from it.
            p.end();
            action->setIcon(QIcon(swatch));
        }
    }
    // Done on each call, whether or not the colour has changed.
    ShowSelectionFont(bar->FontNameBox(), bar->FontSizeBox(), format);
}

// Asks for a line width, wraps the text at it and remembers it for the next time. Cancelling
// leaves both the text and the stored width alone.
void CMainFrame::OnWrapWidth()
{
    if (!m_pBrowser || !m_pProfile)
        return;
    int width = StoredWrapWidth(
        m_pProfile->GetInt(QStringLiteral("Project"), QStringLiteral("WrapCharCount"), DEFAULT_WRAP_WIDTH));
    if (!AskNumber(CNumberEntryDlg::MODE_WRAP_WIDTH, width))
        return;
    // Limited before its first use, so that the text is wrapped at the same width that is stored.
    width = ClampNumberEntry(width, 1);
    CWaitCursor wait;
    m_pBrowser->WrapLines(width);
    m_pProfile->WriteInt(QStringLiteral("Project"), QStringLiteral("WrapCharCount"), width);
}

// Makes a choice in the font boxes run the matching command, which then reads the value back from
// the bar. The second function names the editor while editing and gives null otherwise, asked anew
// at each call because the mode changes.
void CMainFrame::ConnectFormatBarBoxes()
{
    CFormatBar *bar = FormatBar();
    if (!bar)
        return;
    for (auto [box, id] : {std::pair{bar->FontSizeBox(), ID_FONT_SIZE},
                           std::pair{bar->FontNameBox(), ID_FONT_NAME}}) {
        // The id is copied under its own name because C++17 does not let a lambda capture a
        // structured binding directly; the same form recurs in the loops below.
        ConnectFontBox(box, this, [this, id = id] { RunCommand(id); }, [this]() -> QWidget * {
            return m_pBrowser && m_pBrowser->IsEditMode() ? m_pBrowser->Editor() : nullptr;
        });
    }
}

// Sets what the edit and format commands do and when they are greyed or checked. The browser may
// be missing, so handlers test for it themselves and do not rely on the greying.
void CMainFrame::AttachFormatCommands()
{
    CCommandTable &t = *m_pCommands;
    // These small tests are local variables, so the handlers below capture them by value; a
    // reference would dangle once this method returns.
    auto editMode = [this] { return m_pBrowser && m_pBrowser->IsEditMode(); };
    auto canUndo = [this, editMode] {
        // The edit mode test comes first because it also proves that there is a browser, without
        // which the editor could not be reached.
        return editMode() && m_pBrowser->Editor()->document()->isUndoAvailable();
    };
    auto effect = [this](quint32 bit) {
        return m_pBrowser && (m_pBrowser->GetSelectionCharFormat().effects & bit) != 0;
    };

    t.SetHandler(ID_BOLD, [this](int) { if (m_pBrowser) m_pBrowser->ToggleBold(); });
    t.SetHandler(ID_ITALIC, [this](int) { if (m_pBrowser) m_pBrowser->ToggleItalic(); });
    t.SetHandler(ID_UNDERLINE, [this](int) { if (m_pBrowser) m_pBrowser->ToggleUnderline(); });
    // The checks take the effect bit whether or not it holds for the whole
    // selection.
    // The browser refuses them outside edit mode, so they are greyed there.
    for (auto [id, bit] : {std::pair{ID_BOLD, CFE_BOLD}, std::pair{ID_ITALIC, CFE_ITALIC},
                           std::pair{ID_UNDERLINE, CFE_UNDERLINE}})
        t.SetUpdate(id, [effect, editMode, bit = bit](CCmdUI &ui) {
            ui.Enable(editMode());
            ui.SetCheck(effect(bit));
        });

    // A size of 0 or less in the box is ignored, so the selection keeps the size it has.
    t.SetHandler(ID_FONT_SIZE, [this](int) {
        CFormatBar *bar = FormatBar();
        if (m_pBrowser && bar && bar->GetFontSize() > 0)
            m_pBrowser->SetFontSize(bar->GetFontSize());
    });
    // An empty name is ignored in the same way.
    t.SetHandler(ID_FONT_NAME, [this](int) {
        CFormatBar *bar = FormatBar();
        if (m_pBrowser && bar && !bar->GetFontName().isEmpty())
            m_pBrowser->SetFontName(bar->GetFontName());
    });

    t.SetHandlerRange(ID_COLOR_FIRST, ID_COLOR_AUTO, [this](int id) { OnTextColor(id); });
    t.SetHandler(ID_COLOR_MENU, [this](int) { OnColorMenu(); });
    // Leaves the state of the command itself alone and uses its update as the regular occasion to
    // refresh the format bar.
    t.SetUpdate(ID_COLOR_MENU, [this](CCmdUI &) { SyncFormatBar(); });

    // The check compares for equality, so at most one of the three is set. The browser must report
    // centred text as AlignHCenter alone; a value with a vertical flag added, such as AlignCenter,
    // would match none of them.
    const std::pair<int, Qt::Alignment> alignments[] = {
        {ID_ALIGN_LEFT, Qt::AlignLeft}, {ID_ALIGN_CENTER, Qt::AlignHCenter}, {ID_ALIGN_RIGHT, Qt::AlignRight}};
    for (auto [id, alignment] : alignments) {
        t.SetHandler(id, [this, alignment = alignment](int) { SetParagraphAlignment(alignment); });
        t.SetUpdate(id, [this, alignment = alignment](CCmdUI &ui) {
            ui.SetCheck(m_pBrowser && m_pBrowser->GetParagraphAlignment() == alignment);
        });
    }

    t.SetHandler(ID_EDIT_CUT, [this](int) { if (m_pBrowser) m_pBrowser->Editor()->cut(); });
    // Cutting changes the text and so needs edit mode as well as a selection; copying needs the
    // selection alone.
    t.SetUpdate(ID_EDIT_CUT, [this, editMode](CCmdUI &ui) { ui.Enable(editMode() && BrowserHasSelection()); });
    t.SetHandler(ID_EDIT_COPY, [this](int) { if (m_pBrowser) m_pBrowser->Editor()->copy(); });
    t.SetUpdate(ID_EDIT_COPY, [this](CCmdUI &ui) { ui.Enable(BrowserHasSelection()); });
    t.SetHandler(ID_EDIT_PASTE, [this](int) { if (m_pBrowser) m_pBrowser->Editor()->paste(); });
    t.SetUpdate(ID_EDIT_PASTE, [editMode](CCmdUI &ui) { ui.Enable(editMode()); });
    // The browser undoes the text together with its marks.
    t.SetHandler(ID_EDIT_UNDO, [this](int) { if (m_pBrowser) m_pBrowser->Undo(); });
    t.SetUpdate(ID_EDIT_UNDO, [canUndo](CCmdUI &ui) { ui.Enable(canUndo()); });
    t.SetHandler(ID_UNDO_ALL, [this](int) { if (m_pBrowser) m_pBrowser->UndoAll(); });
    // Undoing everything is offered under the same condition as undoing one step.
    t.SetUpdate(ID_UNDO_ALL, [canUndo](CCmdUI &ui) { ui.Enable(canUndo()); });
    t.SetHandler(ID_WRAP_WIDTH, [this](int) { OnWrapWidth(); });
    t.SetUpdate(ID_WRAP_WIDTH, [editMode](CCmdUI &ui) { ui.Enable(editMode()); });
}
