#pragma once

#include <QList>
#include <QPoint>
#include <QString>

#include <cstdint>

class QWidget;
class CVariableNameDlg;
class CProgressTextSink;

// One entry of the column chooser.
struct ColumnChoice {
    int record = 0;
    bool ticked = false;
    bool standard = false; // not a user variable
    QString name;
};

// What the object lists ask of the program around them: the dialogs of the
// pane layer, messages, the wait popup and opening a written file. The
// program installs its own; tests install one that answers without windows.
class CObjectListHost
{
public:
    virtual ~CObjectListHost() = default;

    // One line of text; false when cancelled.
    virtual bool AskText(QWidget *parent, const QString &caption, QString &text, QPoint at);
    // The column chooser; false when cancelled.
    virtual bool ChooseColumns(QWidget *parent, QList<ColumnChoice> &items, bool optionShown);
    // Runs the variable name dialog; true on OK.
    virtual bool RunVariableDialog(CVariableNameDlg &dialog);
    // Delete or keep, asked at the point; true for delete.
    virtual bool ConfirmDelete(QWidget *parent, QPoint at);
    virtual void ShowMessage(QWidget *parent, const QString &text);
    // The wait popup while a long export runs (null when none can be shown).
    virtual CProgressTextSink *BeginWait(int icon);
    virtual void EndWait();
    // Opens a written file with the desktop's handler; false when there is
    // none to open it.
    virtual bool OpenFile(const QString &path);
};

// The installed host; a default one when none was installed.
CObjectListHost &ObjectListHost();
// Installs a host (null: the default again); the caller keeps ownership.
void SetObjectListHost(CObjectListHost *host);

// The window around the variables list (topic 22): a change of a variable's
// name or visibility there goes to it first; false refuses the change.
class CVariableListParent
{
public:
    virtual ~CVariableListParent() = default;
    virtual bool OnVarListRename(std::uint32_t key, const QString &name) = 0;
    virtual bool OnVarListShowColumn(std::uint32_t key, int show) = 0;
};
