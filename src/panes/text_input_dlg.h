#pragma once

#include "ui/localized_dialog.h"

#include <QString>

class QLineEdit;

// A small modal dialog asking for one line of text. The caller sets the
// initial text and, when it wants one, the title; after OK it reads m_text.
class CTextInputDlg : public CLocalizedDialog
{
    Q_OBJECT

public:
    static constexpr int TEMPLATE_ID = 229;
    static constexpr int EDIT_ID = 1019;

    explicit CTextInputDlg(QWidget *parent = nullptr);

    QString m_text;
    QString m_caption; // empty: the title of the template stays

    QLineEdit *Edit() const { return m_edit; }

protected:
    bool OnInitDialog() override;
    void accept() override;

private:
    QLineEdit *m_edit = nullptr;
};
