#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QList>

#include <functional>

class QKeyEvent;

// Replaces "@STR<n>" texts of a dialog by string-database texts: the caption,
// the controls with ids 1 to 39999 in ascending id order (of several sharing
// an id the first one, an edit field's text included), then every text a
// widget of the dialog shows whatever its id: labels, buttons, groups, tabs,
// tool and status tips, captions, list items and headers, actions. Labels
// with a mnemonic and no buddy get the next control of the focus chain.
// Texts set later by the dialog itself are not examined.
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
struct CAccelerator {
    QKeySequence keys;
    int command = 0;
};

// Accelerator table `id` of the language bundle, read by the parser of the
// menu resources. Empty when the bundle has none or the table is damaged (a
// half-read table could bind a key to the wrong command).
QList<CAccelerator> LoadAcceleratorTable(int id);
// The same for a table's text.
QList<CAccelerator> ParseAcceleratorTable(const QString &text);

// The entry of `table` a key press stands for, -1 for none. The keypad's Enter
// counts as Return.
int FindAccelerator(const QList<CAccelerator> &table, const QKeyEvent *event);

// Applies an accelerator table to the key presses meant for one window's
// controls before those controls see them. Controls the exemption names keep
// their own keys (a rich-text editor's Enter makes a new line).
class CAcceleratorKeys : public QObject
{
    Q_OBJECT
public:
    // The handler answers whether it took the key; a key it leaves goes on to the control.
    using Handler = std::function<bool(int command)>;
    using Exemption = std::function<bool(const QWidget *control)>;

    CAcceleratorKeys(QWidget *window, Handler handler);
    ~CAcceleratorKeys() override;

    void SetTable(const QList<CAccelerator> &table) { m_table = table; }
    const QList<CAccelerator> &Table() const { return m_table; }
    void SetExemption(Exemption exemption) { m_exemption = std::move(exemption); }
    // Keys are looked at only while active.
    void SetActive(bool active);
    bool IsActive() const { return m_active; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    Handler m_handler;
    Exemption m_exemption;
    QList<CAccelerator> m_table;
    bool m_active = false;
};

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
    // The key of an accelerator was pressed: false lets the key go on to the
    // control and the dialog as if the table did not bind it. The default runs
    // OnCommand and takes the key.
    virtual bool OnAcceleratorKey(int command);

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_templateId;
    bool m_initialised = false;
    bool m_ownTable = false;
    QList<CAccelerator> m_accelerators;
    CAcceleratorKeys *m_keys;
};
