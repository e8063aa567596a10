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
    // A name to save is completed by SavedFileName from the type chosen:
    // the dialog's own suffix would be the same whatever the type.
    if (prompt.mode != FilePromptMode::Save)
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

bool AcceptUserFile(QWidget *parent, const QString &path, bool toRead)
{
    if (!IsHeldProjectFile(path))
        return true;
    const QString text = HeldFileRefusal(path, toRead);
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

namespace
{
QStringList FilterEntries(const QString &filter)
{
    QStringList entries;
    for (const QString &entry : filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts))
        if (!entry.trimmed().isEmpty())
            entries << entry.trimmed();
    return entries;
}

// The extensions an entry names: "Table (*.txt *.csv)" gives txt and csv;
// wildcards only ("All files (*)") give none.
QStringList EntryExtensions(const QString &entry)
{
    QString patterns = entry;
    const qsizetype open = patterns.lastIndexOf(QLatin1Char('('));
    if (open >= 0 && patterns.endsWith(QLatin1Char(')')))
        patterns = patterns.mid(open + 1, patterns.size() - open - 2);
    QStringList extensions;
    for (const QString &pattern : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString extension =
            pattern.startsWith(QStringLiteral("*.")) ? pattern.mid(2) : QString();
        if (!extension.isEmpty() && !extension.contains(QLatin1Char('*')) &&
            !extension.contains(QLatin1Char('?')) && !extension.contains(QLatin1Char('[')))
            extensions << extension;
    }
    return extensions;
}

// The name written for `name` and the type chosen, as PromptFileNames tells;
// for a name to save, `type` becomes the entry the file is written as.
QString SavedFileName(const FilePrompt &prompt, const QString &name, QString &type)
{
    const QFileInfo info(name);
    const QString fileName = info.fileName();
    if (prompt.mode != FilePromptMode::Save || fileName.isEmpty() || info.isDir())
        return name;
    const QStringList entries = FilterEntries(prompt.filter);
    for (const QString &entry : entries) {
        for (const QString &extension : EntryExtensions(entry)) {
            if (fileName.size() > extension.size() &&
                fileName.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive)) {
                type = entry;
                return name;
            }
        }
    }
    type = entries.contains(type.trimmed()) ? type.trimmed() : entries.value(0);
    const QString chosen = type;
    const QStringList extensions = EntryExtensions(chosen);
    if (!extensions.isEmpty()) {
        // "Report." is "Report" with a dot typed too many.
        QString base = name;
        while (base.endsWith(QLatin1Char('.')))
            base.chop(1);
        return base + QLatin1Char('.') + extensions.first();
    }
    if (prompt.defaultSuffix.isEmpty() || fileName.contains(QLatin1Char('.')))
        return name;
    return name + QLatin1Char('.') + prompt.defaultSuffix;
}
} // namespace

QStringList PromptFileNames(QWidget *parent, const FilePrompt &given)
{
    // The type shown as chosen, and then the one the user chose, stays here
    // until the names are accepted; the caller learns the type written.
    QString type = given.selectedFilter ? *given.selectedFilter : QString();
    if (type.isEmpty())
        type = FilterEntries(given.filter).value(0);
    FilePrompt prompt = given;
    prompt.selectedFilter = &type;
    QStringList chosen = Answer() ? Answer()(prompt) : RunDialog(parent, prompt);
    // The refusal comes before any question: a held project file is never
    // offered for replacing, under the name given or the name completed. The
    // question is asked of the file that is written.
    // Only a prompt to save completes a name and settles the type, and it
    // gives a single name.
    const bool toRead = prompt.mode != FilePromptMode::Save;
    for (QString &path : chosen) {
        if (!AcceptUserFile(parent, path, toRead))
            return {};
        const QString completed = SavedFileName(prompt, path, type);
        if (completed != path && !AcceptUserFile(parent, completed))
            return {};
        path = completed;
    }
    if (!chosen.isEmpty() && !MayReplace(parent, prompt, chosen.first()))
        return {};
    if (!chosen.isEmpty()) {
        NoteFileDialogChoice(chosen.first());
        if (given.selectedFilter)
            *given.selectedFilter = type;
    }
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
