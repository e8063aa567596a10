#pragma once

#include "ui/localized_dialog.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class CFlatIconButton;
class CProfile;
class CRichEdit50Ctrl;
class CTalDoc;
class QCheckBox;
class QLineEdit;
class QWidget;

// Profile place of the "take the parent's colour" choice, shared by the
// dialogs that create codes.
inline constexpr const char *NEW_CODE_SECTION = "NewCodeDlg";
inline constexpr const char *INHERIT_COLOR_KEY = "InheritColor";
// Colour of a new code when the user picks none.
inline constexpr std::uint32_t DEFAULT_CODE_COLOR = 0x008000;

// Asks for the name, memo and colour of one new code. The caller creates the
// code from the results; the dialog only refuses names that are taken.
class CNewCodeDlg : public CLocalizedDialog
{
    Q_OBJECT

public:
    void accept() override;
    static constexpr int TEMPLATE_ID = 232;
    static constexpr int NAME_LIMIT = 64;

    explicit CNewCodeDlg(QWidget *parent = nullptr);

    CTalDoc *m_pDoc = nullptr;
    int m_parentId = 0;
    std::uint32_t m_color = DEFAULT_CODE_COLOR;
    // Lower-cased names a new code must not repeat; empty when any name goes.
    QStringList m_takenNames;
    QString m_name;
    QString m_memo;
    // Null: the program's profile.
    CProfile *m_pProfile = nullptr;

    QLineEdit *NameEdit() const { return m_nameEdit; }
    CRichEdit50Ctrl *MemoEdit() const { return m_memoEdit; }
    QCheckBox *InheritBox() const { return m_inheritBox; }
    CFlatIconButton *ColorButton() const { return m_colorButton; }
    // The colour the swatch shows now.
    std::uint32_t SwatchColor() const;

protected:
    bool OnInitDialog() override;
    // Enter that the controls leave is the OK button's.
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // Shows a refusal; tests replace it.
    virtual void Warn(const QString &text);

private:
    void OnInheritColor();
    void OnChooseColor();
    CProfile &Profile() const;

    QLineEdit *m_nameEdit = nullptr;
    CRichEdit50Ctrl *m_memoEdit = nullptr;
    QCheckBox *m_inheritBox = nullptr;
    CFlatIconButton *m_colorButton = nullptr;
    CFlatIconButton *m_okButton = nullptr;
    CFlatIconButton *m_cancelButton = nullptr;
};

// True when `name` equals one of `taken` without regard to case or blanks
// around it.
bool IsCodeNameTaken(const QString &name, const QStringList &taken);

// Paints the colour a new code gets, between the colour button and the right
// edge of the name field, as both code dialogs show it.
void PaintCodeColorSwatch(QWidget *dialog, const QWidget *colorButton, const QWidget *nameEdit,
                          std::uint32_t color);
