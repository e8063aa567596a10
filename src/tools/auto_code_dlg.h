#pragma once

#include "ui/localized_dialog.h"

#include <QList>
#include <QPixmap>
#include <QStringList>

class CFlatComboBox;
class CFlatIconButton;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

// The small modal dialog of autocoding: the code (from the quick-code list),
// the weight of the new codings and, for search hits, how far a hit is
// widened (the hit, its sentence, or paragraphs before and after it). The
// caller fills the members before exec() and reads them after OK; OK refuses
// numbers outside 0..100.
class CAutoCodeDlg : public CLocalizedDialog
{
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 214;

    CAutoCodeDlg(QWidget *parent, const QList<QPixmap> *images, bool showContext);

    QList<int> m_codeIds;
    QStringList m_codeNames;
    QString m_codeName; // preselected by name, ignoring case
    int m_code = 0;     // in: preselected; out: the chosen code
    int m_weight = 100;
    int m_contextMode = 0; // 0 the hit, 1 its sentence, 2 paragraphs
    int m_before = 0;
    int m_after = 0;

    bool ShowsContext() const { return m_showContext; }
    // Controls by role, for the owner's tests.
    CFlatComboBox *CodeBox() const { return m_codeBox; }
    QLineEdit *WeightEdit() const { return m_weightEdit; }
    QLineEdit *BeforeEdit() const { return m_beforeEdit; }
    QLineEdit *AfterEdit() const { return m_afterEdit; }
    QRadioButton *ContextRadio(int mode) const;

    void accept() override;

protected:
    bool OnInitDialog() override;
    virtual void Warn(const QString &text);

private:
    void UpdateContextControls();

    const QList<QPixmap> *m_images;
    bool m_showContext;
    CFlatComboBox *m_codeBox = nullptr;
    QLineEdit *m_weightEdit = nullptr;
    QSpinBox *m_weightSpin = nullptr;
    QRadioButton *m_hitRadio = nullptr;
    QRadioButton *m_sentenceRadio = nullptr;
    QRadioButton *m_paragraphRadio = nullptr;
    QLineEdit *m_beforeEdit = nullptr;
    QSpinBox *m_beforeSpin = nullptr;
    QLineEdit *m_afterEdit = nullptr;
    QSpinBox *m_afterSpin = nullptr;
    QList<QWidget *> m_contextControls;
    QList<QWidget *> m_paragraphControls;
    CFlatIconButton *m_okButton = nullptr;
    CFlatIconButton *m_cancelButton = nullptr;
};

// A number typed into one of the dialog's edits: its value when the whole
// text is a whole number in 0..100, else -1.
int ParsePercent(const QString &text);
