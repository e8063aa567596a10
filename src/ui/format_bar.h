#pragma once

#include "ui/flat_tool_bar.h"

#include <QHash>
#include <QList>
#include <QStringList>

class CFlatComboBox;
class QAction;

// Control ids of the bar's boxes.
enum FormatBarBox : int {
    IDC_FONT_SIZE_BOX = 500,
    IDC_FONT_NAME_BOX = 501,
    IDC_QUICK_CODE_BOX = 513,
};

// The second band of the main cool bar. Outside the browser's edit mode it
// offers the quick-code list (the codes used last, newest first) beside the
// coding and link commands; in edit mode the font boxes and the character
// and paragraph format commands.
class CFormatBar : public CFlatToolBar
{
    Q_OBJECT
public:
    static constexpr int STRIP_ID = 145;

    explicit CFormatBar(QWidget *parent = nullptr);
    ~CFormatBar() override;

    // Buttons from strip 145, the boxes, the font sizes; edit face on.
    bool Create(CCommandTable *commands);

    void SetEditMode(bool on);
    bool IsEditMode() const { return m_bEditMode; }

    void FillFontNames(const QStringList &names);
    QString GetFontName() const;
    int GetFontSize() const;
    void UpdateGuiFont();

    bool AddRecentCode(int codeId);
    bool RefreshCode(int codeId);
    bool RemoveCode(int codeId);
    void ClearCodeList();
    int GetSelectedCodeId() const;
    int GetCodeList(QList<int> &ids, QStringList &texts) const;

    CFlatComboBox *FontNameBox() const { return m_pFontName; }
    CFlatComboBox *FontSizeBox() const { return m_pFontSize; }
    CFlatComboBox *QuickCodeBox() const { return m_pQuickCode; }
    // Whether the bar's button of a command is shown now.
    bool IsButtonShown(int command) const;

private:
    QString CodeText(int codeId);
    void RebuildPositions();

    CFlatComboBox *m_pFontName = nullptr;
    CFlatComboBox *m_pFontSize = nullptr;
    CFlatComboBox *m_pQuickCode = nullptr;
    QAction *m_pFontNameAction = nullptr;
    QAction *m_pFontSizeAction = nullptr;
    QAction *m_pQuickCodeAction = nullptr;
    QHash<int, int> m_positions; // code id -> entry position
    QHash<int, bool> m_hidden;   // command -> button hidden
    bool m_bEditMode = false;
};
