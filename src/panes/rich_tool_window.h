#pragma once

#include "panes/text_format_bar.h"
#include "ui/localized_dialog.h"
#include "ui/stored_settings_window.h"

#include <QDialog>
#include <QList>

class CProfile;
class CRichEdit50Ctrl;

// Commands of the keyboard table of the editor windows.
enum RichToolKeyCommand : int {
    ID_KEY_NEXT_CONTROL = 32964,
    ID_KEY_NEXT_CONTROL_TAB = 33052,
    ID_KEY_NOTHING = 32965,
    ID_KEY_COPY = 32966,
};

// The main window's keyboard table: the editor windows take its keys for
// the character formats.
constexpr int MAIN_KEY_TABLE = 128;

// The editor's limit of characters.
constexpr int RICH_TOOL_TEXT_LIMIT = 10000000;

// What the memo window and the logbook share: a rich-text editor formatted by
// a character-format bar, the keyboard table (applied unless the editor has
// the focus), Esc and close, links that open web addresses, and the window
// placement and text format kept in a profile section.
class CRichToolWindow : public QDialog, public CCharFormatSource, public CStoredSettingsWindow
{
    Q_OBJECT

public:
    CRichToolWindow(const QString &section, QWidget *parent);
    ~CRichToolWindow() override;

    CRichEdit50Ctrl *Editor() const { return m_pEditor; }
    CCharFormatBar *FormatBar() const { return m_pFormatBar; }
    CAcceleratorKeys *AcceleratorKeys() const { return m_pKeys; }
    // The keys of bold, italic and underline in `mainTable` (the main
    // window's keyboard table) work in the editor.
    void SetFormatKeys(const QList<CAccelerator> &mainTable);
    const RichCharFormat &TextFormat() const { return m_textFormat; }
    // The profile the window reads and writes; the application's by default.
    void SetProfile(CProfile *profile) { m_pProfile = profile; }

    // -- CCharFormatSource --
    bool GetSelectionCharFormat(RichCharFormat &format) override;
    QWidget *FormattedEditor() override;

    // The placement and the text format, as the close writes them.
    void StoreWindowSettings() override { SaveWindowSettings(); }

    // A command of the bars or the keyboard; true when handled here.
    virtual bool OnToolCommand(int command);
    // Opens a link's text when it is a web address; the opener is replaced by
    // tests.
    static std::function<bool(const QString &address)> s_linkOpener;
    static bool OpenLink(const QString &text);

protected:
    // Reads "WindowPos" and "TextFormat" of the section.
    void LoadWindowSettings();
    // Writes both, the format being the selection's format now.
    void SaveWindowSettings();
    // Sets up the editor: limit, URL detection, default format, and the text
    // format at the insertion point.
    void SetUpEditor(const QString &defaultFace);
    void ApplyToSelection(const RichCharFormat &format);
    void ToggleEffect(quint32 maskBit, quint32 effectBit);
    void ShowColorMenu();
    // The editor's text colour command 3000 to 3016.
    void ApplyColor(int id);
    void bindFormatBar(CCharFormatBar *bar);

    void keyPressEvent(QKeyEvent *event) override;

    CRichEdit50Ctrl *m_pEditor = nullptr;
    CCharFormatBar *m_pFormatBar = nullptr;
    RichCharFormat m_textFormat;
    CAcceleratorKeys *m_pKeys = nullptr;
    // The character formats' keys of the main window, in the editor.
    CAcceleratorKeys *m_pFormatKeys = nullptr;
    QString m_section;
    CProfile *m_pProfile = nullptr;
    bool m_changed = false;
};
