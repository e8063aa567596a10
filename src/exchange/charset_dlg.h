#pragma once

// The choice of the script of an old project's texts before it is restored:
// five radio buttons, each standing for a Windows character set.

#include "ui/localized_dialog.h"

#include <QList>

class CFlatIconButton;
class QButtonGroup;
class QRadioButton;

// Character set of a choice (0 Arabic, 1 Greek, 2 Hebrew, 3 other, 4
// Cyrillic), and the choice of a set; -1 for a set none stands for.
int CharsetOfChoice(int index);
int ChoiceOfCharset(int charset);

class CCharsetDlg : public CLocalizedDialog
{
    Q_OBJECT

public:
    static constexpr int TEMPLATE_ID = 215;
    static constexpr int GROUP_ID = 1128;
    static constexpr int OTHER_CHOICE = 3;

    explicit CCharsetDlg(QWidget *parent = nullptr);

    // Selects the set's button; a set none stands for changes nothing.
    void SetCharset(int charset);
    // The set of the selected button (0 for "other").
    int GetCharset() const;

    QRadioButton *Choice(int index) const { return m_choices.value(index); }

protected:
    bool OnInitDialog() override;

private:
    QList<QRadioButton *> m_choices;
    QButtonGroup *m_group = nullptr;
    CFlatIconButton *m_ok = nullptr;
};
