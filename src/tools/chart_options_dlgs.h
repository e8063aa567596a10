#pragma once

#include "ui/localized_dialog.h"

class QAbstractButton;
class QCheckBox;
class QKeyEvent;
class QLineEdit;

// The near distance of the code relations chart, in paragraphs. The arrows
// stay within 0 to 10000; a typed number beyond that is taken as typed.
class CCOBrowserOptionsDlg : public CLocalizedDialog
{
    Q_OBJECT

public:
    static constexpr int TEMPLATE_ID = 3120;
    static constexpr int MAX_ARROW_VALUE = 10000;

    explicit CCOBrowserOptionsDlg(QWidget *parent = nullptr);

    int m_nNearDistance = 0;
    QLineEdit *DistanceEdit() const { return m_edit; }
    void accept() override;

protected:
    bool OnInitDialog() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLineEdit *m_edit = nullptr;
    QAbstractButton *m_ok = nullptr;
};

// What the code sequence of a text is computed with: only the activated codes
// (offered only while some code is activated) and subcodes folded into their
// top codes.
class CSeqBrowserOptDlg : public CLocalizedDialog
{
    Q_OBJECT

public:
    static constexpr int TEMPLATE_ID = 251;

    explicit CSeqBrowserOptDlg(QWidget *parent = nullptr);

    int m_nOnlyActivated = 0;
    int m_nWithSubcodes = 0;
    bool m_bCodesActivated = false;
    QCheckBox *OnlyActivatedBox() const { return m_only; }
    QCheckBox *SubcodesBox() const { return m_subcodes; }
    void accept() override;

protected:
    bool OnInitDialog() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QAbstractButton *m_ok = nullptr;
    QCheckBox *m_only = nullptr;
    QCheckBox *m_subcodes = nullptr;
};
