#pragma once

#include "ui/localized_dialog.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class CFlatComboBox;
class CFlatIconButton;
class QLabel;
class QLineEdit;

// True when the name, trimmed, equals one of the names without regard to case.
bool IsVariableNameInUse(const QString &name, const QStringList &namesInUse);
// Where a dialog of that size goes when its top-left corner is asked at `at`:
// moved left and up by what would pass the right and bottom of the screen.
QPoint ClampDialogPosition(QPoint at, QSize size, const QRect &screen);

// Names a new variable and chooses its type, or renames a variable. The
// caller creates or renames the field.
class CVariableNameDlg : public CLocalizedDialog
{
    Q_OBJECT

public:
    static constexpr int TEMPLATE_ID = 211;
    static constexpr int NAME_ID = 1017;
    static constexpr int TYPE_ID = 1080;
    static constexpr int TYPE_NAME_ID = 1081;
    static constexpr int NAME_LIMIT = 63;

    explicit CVariableNameDlg(QWidget *parent = nullptr);

    QString m_name;
    bool m_newMode = true;
    int m_type = 0;
    QStringList m_namesInUse;
    QPoint m_position; // (0, 0): centred

    QLineEdit *NameEdit() const { return m_edit; }
    CFlatComboBox *TypeCombo() const { return m_combo; }
    QLabel *TypeName() const { return m_typeName; }
    CFlatIconButton *OkButton() const { return m_ok; }

    void OnNameChanged();
    void OnTypeChanged();
    void accept() override;

protected:
    bool OnInitDialog() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLineEdit *m_edit = nullptr;
    CFlatComboBox *m_combo = nullptr;
    QLabel *m_typeName = nullptr;
    CFlatIconButton *m_ok = nullptr;
    CFlatIconButton *m_cancel = nullptr;
};
