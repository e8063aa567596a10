#pragma once

#include "modeler/model_generator.h"
#include "ui/localized_dialog.h"

#include <QList>

class CFlatComboBox;
class CFlatIconButton;
class QCheckBox;
class QRadioButton;
class QSpinBox;

// The option dialog of a model kind: its lists, check boxes, order choice
// and (co-occurrence) weight window, filled from the options and read back
// on OK. Each kind has its own class below.
class CGeneratorOptionsDlg : public CLocalizedDialog
{
    Q_OBJECT
public:
    CGeneratorOptionsDlg(int kind, int templateId, QWidget *parent = nullptr);

    int Kind() const { return m_nKind; }
    // The members of the dialog, one per option.
    ModelGeneratorOptions m_options;

    // Controls for tests and the window.
    CFlatComboBox *List(int id) const;
    QCheckBox *Check(int id) const;
    QRadioButton *Radio(int index) const;
    QSpinBox *WeightFrom() const { return m_weightFrom; }
    QSpinBox *WeightTo() const { return m_weightTo; }

    // OK: the lists' values taken and checked, then the other controls.
    void accept() override;

protected:
    bool OnInitDialog() override;

private:
    void AddList(int id, int labelString);
    void AddCheck(int id, int textString, bool ModelGeneratorOptions::*option);
    void AddRadios(const QList<int> &strings);

    int m_nKind;
    QList<CFlatComboBox *> m_lists;
    QList<QPair<QCheckBox *, bool ModelGeneratorOptions::*>> m_checks;
    QList<QRadioButton *> m_radios;
    QSpinBox *m_weightFrom = nullptr;
    QSpinBox *m_weightTo = nullptr;
    CFlatIconButton *m_ok = nullptr;
    CFlatIconButton *m_cancel = nullptr;
};

class COneCaseOptionsDlg : public CGeneratorOptionsDlg
{
    Q_OBJECT
public:
    explicit COneCaseOptionsDlg(QWidget *parent = nullptr);
};
class COneCodeOptionsDlg : public CGeneratorOptionsDlg
{
    Q_OBJECT
public:
    explicit COneCodeOptionsDlg(QWidget *parent = nullptr);
};
class CCodeTheoryOptionsDlg : public CGeneratorOptionsDlg
{
    Q_OBJECT
public:
    explicit CCodeTheoryOptionsDlg(QWidget *parent = nullptr);
};
class CCooccurrenceOptionsDlg : public CGeneratorOptionsDlg
{
    Q_OBJECT
public:
    explicit CCooccurrenceOptionsDlg(QWidget *parent = nullptr);
};
class CSubcodeSegmentsOptionsDlg : public CGeneratorOptionsDlg
{
    Q_OBJECT
public:
    explicit CSubcodeSegmentsOptionsDlg(QWidget *parent = nullptr);
};

// Makes the dialog of a kind (null for a kind without one).
CGeneratorOptionsDlg *CreateGeneratorOptionsDialog(int kind, QWidget *parent);
// Shows the kind's dialog modally filled from the options; on OK copies its
// values back and answers true.
bool RunGeneratorOptionsDialog(int kind, ModelGeneratorOptions &options, QWidget *parent);
