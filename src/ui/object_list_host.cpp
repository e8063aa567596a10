/*
 * Gives the object list a single, replaceable place for its questions, messages, wait display and
 * file opening. ObjectListHost returns the host that was set, or a built-in default when none is;
 * setting null brings the default back. A host that is set is not owned here and must live until
 * it is replaced.
 */
#include "ui/object_list_host.h"

#include "platform/progress_text_sink.h"
#include "platform/ui_strings.h"
#include "shell/app_globals.h"
#include "ui/popup_dialogs.h"
#include "ui/variable_name_dlg.h"

#include <QDesktopServices>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

namespace
{
CObjectListHost g_defaultHost;
CObjectListHost *g_host = nullptr;
} // namespace

CObjectListHost &ObjectListHost()
{
    return g_host ? *g_host : g_defaultHost;
}

void SetObjectListHost(CObjectListHost *host)
{
    g_host = host;
}

bool CObjectListHost::AskText(QWidget *parent, const QString &caption, QString &text, QPoint)
{
    bool ok = false;
    const QString entered =
        QInputDialog::getText(parent, caption, QString(), QLineEdit::Normal, text, &ok);
    if (ok)
        text = entered;
    return ok;
}

bool CObjectListHost::ChooseColumns(QWidget *, QList<ColumnChoice> &, bool)
{
    // The default host has no column chooser, so the choice counts as not made and the list of
    // columns stays untouched.
    return false;
}

bool CObjectListHost::RunVariableDialog(CVariableNameDlg &dialog)
{
    return dialog.exec() == QDialog::Accepted;
}

bool CObjectListHost::ConfirmDelete(QWidget *parent, QPoint at)
{
    CTwoButtonPopupDlg popup(parent, at.x(), at.y(), UiString(57674), UiString(57346), at.y());
    return popup.exec() == 1;
}

void CObjectListHost::ShowMessage(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, g_appTitle, text, QMessageBox::Ok);
}

CProgressTextSink *CObjectListHost::BeginWait(int)
{
    return g_pWaitPopup;
}

void CObjectListHost::EndWait() {}

bool CObjectListHost::OpenFile(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
