#pragma once

#include "ui/localized_dialog.h"

#include <QList>

class CFlatIconButton;
class QListWidget;
class QWidget;

// A dialog around a list whose rows carry check boxes: it makes the list and
// the OK, Cancel, "all" and "none" buttons (control ids 1032 and 1 to 4) and
// ticks or clears every row. The dialogs place the controls themselves.
class CTickListDlg : public CLocalizedDialog
{
    Q_OBJECT

public:
    void OnCheckAll();
    void OnCheckNone();

protected:
    CTickListDlg(int templateId, QWidget *parent);
    // Puts the dialog's controls in this tab order.
    static void ChainTabOrder(const QList<QWidget *> &widgets);

    QListWidget *m_list = nullptr;
    CFlatIconButton *m_okButton = nullptr;
    CFlatIconButton *m_cancelButton = nullptr;
    CFlatIconButton *m_allButton = nullptr;
    CFlatIconButton *m_noneButton = nullptr;
};
