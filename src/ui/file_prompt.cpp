#include "ui/file_prompt.h"

#include "data/message_sink.h"
#include "platform/held_files.h"
#include "platform/replacing_file.h"
#include "platform/ui_strings.h"
#include "ui/file_dialog_folder.h"
#include "ui/file_dialog_guard.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace
{
constexpr int IDS_REPLACE_FILE = 142001;

CMessageSink *g_sink = nullptr;

FilePromptAnswer &Answer()
{
    static FilePromptAnswer answer;
    return answer;
}

QStringList RunDialog(QWidget *parent, const FilePrompt &prompt)
{
    QFileDialog dialog(parent, prompt.title);
    GuardFileDialog(dialog);
    if (!prompt.filter.isEmpty())
        dialog.setNameFilter(prompt.filter);
    if (prompt.selectedFilter && !prompt.selectedFilter->isEmpty())
        dialog.selectNameFilter(*prompt.selectedFilter);
    dialog.setDefaultSuffix(prompt.defaultSuffix);
    switch (prompt.mode) {
    case FilePromptMode::Open:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FilePromptMode::OpenMany:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case FilePromptMode::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The question whether to replace a file comes after the check of
        // the name (PromptFileNames): the project's own files are refused
        // before anything is asked.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        break;
    case FilePromptMode::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        break;
    }
    const QString start = FileDialogStart(prompt.start);
    if (QFileInfo(start).isDir()) {
        dialog.setDirectory(start);
    } else {
        dialog.setDirectory(QFileInfo(start).absolutePath());
        dialog.selectFile(QFileInfo(start).fileName());
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    if (prompt.selectedFilter)
        *prompt.selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles();
}
} // namespace

bool AcceptUserFile(QWidget *parent, const QString &path)
{
    if (!IsHeldProjectFile(path))
        return true;
    const QString text = HeldFileRefusal(path);
    if (g_sink)
        g_sink->ShowMessage(text, QString(), MSG_OK | MSG_ICONWARNING);
    else
        QMessageBox::warning(parent, QString(), text);
    return false;
}

FilePrompt MakeFilePrompt(const char *site, FilePromptMode mode, const QString &title,
                          const QString &start, const QString &filter)
{
    FilePrompt prompt;
    prompt.site = site;
    prompt.mode = mode;
    prompt.title = title;
    prompt.start = start;
    prompt.filter = filter;
    return prompt;
}

// Whether an existing file may be replaced (a save prompt that asks).
bool MayReplace(QWidget *parent, const FilePrompt &prompt, const QString &path)
{
    if (prompt.mode != FilePromptMode::Save || !prompt.confirmOverwrite || !QFileInfo::exists(path))
        return true;
    const QString text = UiFormat(UiString(IDS_REPLACE_FILE), {QDir::toNativeSeparators(path)});
    if (g_sink)
        return g_sink->ShowMessage(text, prompt.title, MSG_YESNO | MSG_ICONQUESTION) == ANSWER_YES;
    return QMessageBox::question(parent, prompt.title, text) == QMessageBox::Yes;
}

// A name to write as the dialog completes it: a file name without any suffix
// gets the default one. Answers given in place of the dialog are completed
// the same way, and the checks below see the file that is written.
QString WithDefaultSuffix(const FilePrompt &prompt, const QString &path)
{
    if (prompt.mode != FilePromptMode::Save || prompt.defaultSuffix.isEmpty() || path.isEmpty())
        return path;
    const QFileInfo info(path);
    if (info.isDir() || info.fileName().contains(QLatin1Char('.')))
        return path;
    return path + QLatin1Char('.') + prompt.defaultSuffix;
}

QStringList PromptFileNames(QWidget *parent, const FilePrompt &prompt)
{
    QStringList chosen = Answer() ? Answer()(prompt) : RunDialog(parent, prompt);
    // The refusal comes before any question: a held project file is never
    // offered for replacing, under the name given or the name completed.
    for (QString &path : chosen) {
        if (!AcceptUserFile(parent, path))
            return {};
        const QString completed = WithDefaultSuffix(prompt, path);
        if (completed != path && !AcceptUserFile(parent, completed))
            return {};
        path = completed;
    }
    if (!chosen.isEmpty() && !MayReplace(parent, prompt, chosen.first()))
        return {};
    if (!chosen.isEmpty())
        NoteFileDialogChoice(chosen.first());
    return chosen;
}

QString PromptFileName(QWidget *parent, const FilePrompt &prompt)
{
    const QStringList chosen = PromptFileNames(parent, prompt);
    return chosen.isEmpty() ? QString() : chosen.first();
}

void SetFilePromptMessageSink(CMessageSink *sink)
{
    g_sink = sink;
}

void SetFilePromptAnswer(FilePromptAnswer answer)
{
    Answer() = std::move(answer);
}
