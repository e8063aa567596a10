#pragma once

#include "ui/localized_dialog.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <cstdint>

class CFlatIconButton;
class CProfile;
class CRichEdit50Ctrl;
class CTalDoc;
class QCheckBox;
class QLineEdit;
class QListWidget;

// Creates codes one after another: the user types a code path ("a\b\c"),
// optionally a memo and a colour, and presses Enter or the create button. The
// path's missing codes are made, the list of all codes shows them, and the
// name field is refilled with the path and a backslash, ready for a subcode.
// The dialog closes only through its cancel button.
class CNewCodeListDlg : public CLocalizedDialog
{
    Q_OBJECT

public:
    static constexpr int TEMPLATE_ID = 3123;
    static constexpr int CODE_NAME_LIMIT = 63;

    CNewCodeListDlg(QWidget *parent, const QList<QPixmap> *imageList);

    CTalDoc *m_pDoc = nullptr;
    // The deepest existing code on the typed path (0: none).
    int m_parentId = 0;
    std::uint32_t m_color;
    QString m_name;
    QString m_memoText;
    // Lower-cased names a new code's last part must not repeat: the opener
    // fills them when the project wants unique names, and the last part of
    // every code made here joins them either way.
    QStringList m_takenNames;
    // Null: the program's profile.
    CProfile *m_pProfile = nullptr;

    QLineEdit *NameEdit() const { return m_nameEdit; }
    CRichEdit50Ctrl *MemoEdit() const { return m_memoEdit; }
    QCheckBox *InheritBox() const { return m_inheritBox; }
    CFlatIconButton *CreateButton() const { return m_createButton; }
    CFlatIconButton *ColorButton() const { return m_colorButton; }
    QListWidget *CodeList() const { return m_list; }
    std::uint32_t SwatchColor() const;
    bool IsEditOpen() const;

    // Fills the list with every code by its full name, sorted ignoring case.
    void FillCodeList();
    // Enter and the create button: makes the typed path. `fromButton` skips
    // the rule that the focus must be on the name field or the button.
    void OnCreate(bool fromButton);

protected:
    bool OnInitDialog() override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // Shows a refusal; tests replace it.
    virtual void Warn(const QString &text);

private:
    void OnNameChanged();
    void SetEditMode(bool open);
    void OnInheritColor();
    void OnChooseColor();
    void OnCodeSelected();
    void AddListRow(int codeId);
    CProfile &Profile() const;

    const QList<QPixmap> *m_pImageList = nullptr;
    CFlatIconButton *m_createButton = nullptr;
    CFlatIconButton *m_cancelButton = nullptr;
    CFlatIconButton *m_colorButton = nullptr;
    QLineEdit *m_nameEdit = nullptr;
    CRichEdit50Ctrl *m_memoEdit = nullptr;
    QCheckBox *m_inheritBox = nullptr;
    QListWidget *m_list = nullptr;
    CRichEdit50Ctrl *m_hint = nullptr;
};

// Why a typed code path cannot be made: 0 when it can, else the number of
// the text that says why (an empty part, a part longer than a code name).
int CheckCodePath(const QString &path);
