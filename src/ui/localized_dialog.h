#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QList>

// Replaces "@STR<n>" texts of a dialog by string-database texts: the caption,
// then the controls with ids 1 to 39999 in ascending id order; of several
// controls sharing an id only the first one is looked at. Texts set later by
// the dialog itself are not examined.
void LocalizeDialogTexts(QWidget *dialog);

// Base of every dialog whose texts may be written as "@STR<n>": they are
// replaced by the texts of the current UI language when the dialog opens.
class CLocalizedDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CLocalizedDialog(int templateId, QWidget *parent = nullptr);

    int TemplateId() const { return m_templateId; }

protected:
    // Runs once, just before the dialog is first shown. Derived dialogs call
    // the base first and may then set further texts themselves.
    virtual bool OnInitDialog();
    void showEvent(QShowEvent *event) override;

private:
    int m_templateId;
    bool m_initialised = false;
};

// One entry of an accelerator table: a key combination and its command.
struct CAccelerator
{
    QKeySequence keys;
    int command = 0;
};

// Accelerator table `id` of the language bundle (":/lang/accel/<id>.txt": one
// entry a line, the key combination in portable text, a tab, the command id).
// Empty when the bundle has none.
QList<CAccelerator> LoadAcceleratorTable(int id);

// A localised dialog with keyboard accelerators of its own (table 1001 of the
// language bundle). Its accelerators take precedence over the focused control,
// and Enter does not press a default button: it goes to the controls.
class CLocalizedAccelDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int ACCELERATOR_TABLE = 1001;

    explicit CLocalizedAccelDialog(int templateId, QWidget *parent = nullptr);
    ~CLocalizedAccelDialog() override;

    int TemplateId() const { return m_templateId; }
    // Replaces the table read from the bundle (for dialogs that build their own).
    void SetAccelerators(const QList<CAccelerator> &accelerators);
    const QList<CAccelerator> &Accelerators() const { return m_accelerators; }

signals:
    void commandTriggered(int command);

protected:
    virtual bool OnInitDialog();
    // An accelerator fired; the default announces it through commandTriggered.
    virtual void OnCommand(int command);

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int FindAccelerator(const QKeyEvent *event) const;

    int m_templateId;
    bool m_initialised = false;
    bool m_ownTable = false;
    bool m_filtering = false;
    QList<CAccelerator> m_accelerators;
};
