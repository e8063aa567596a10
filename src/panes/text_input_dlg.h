#pragma once

#include "ui/localized_dialog.h"

#include <QString>

class QLabel;
class QLineEdit;

// A small modal dialog asking for one line of text. The caller sets the
// initial text and, when it wants them, the title and the label over the
// field; after OK it reads m_text.
class CTextInputDlg : public CLocalizedDialog
{
    Q_OBJECT

public:
    static constexpr int TEMPLATE_ID = 229;
    static constexpr int EDIT_ID = 1019;
    // The label when the caller names none, and the one of a coding's comment.
    static constexpr int IDS_DEFAULT_PROMPT = 140400;
    static constexpr int IDS_COMMENT_PROMPT = 140401;

    explicit CTextInputDlg(QWidget *parent = nullptr);

    QString m_text;
    QString m_caption; // empty: the title of the template stays
    QString m_prompt;  // empty: the default label
    // The most characters the field takes (0: no bound): where the text is
    // stored in a field of fixed length, typing stops there rather than the
    // rest being dropped without a word.
    int m_maxLength = 0;

    QLineEdit *Edit() const { return m_edit; }
    QLabel *Label() const { return m_label; }

protected:
    bool OnInitDialog() override;
    void accept() override;

private:
    QLabel *m_label = nullptr;
    QLineEdit *m_edit = nullptr;
};
