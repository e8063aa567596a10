#include "ui/file_prompt.h"

#include "data/message_sink.h"
#include "platform/held_files.h"
#include "platform/replacing_file.h"
#include "platform/ui_strings.h"
#include "ui/file_dialog_folder.h"
#include "ui/file_dialog_guard.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>
#include <memory>
#include <utility>

namespace
{
constexpr int IDS_REPLACE_FILE = 142001;

CMessageSink *g_sink = nullptr;

FilePromptAnswer &Answer()
{
    static FilePromptAnswer answer;
    return answer;
}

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

// Picking another type in the dialog swaps the last part of the name typed
// for the new type's extension: right for "Codings.txt", wrong for
// "Interview 3.2", whose last part is no extension ("Interview 3.htm"). Such
// a name is put back as typed; SavedFileName then adds the type's extension.
void KeepNameOnTypeChange(QFileDialog &dialog, const QString &filter)
{
    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    if (!name || !types) {
        // Qt makes the dialog's widgets when it first needs them.
        QMetaObject::invokeMethod(
            &dialog, [d = &dialog, filter] { KeepNameOnTypeChange(*d, filter); },
            Qt::QueuedConnection);
        return;
    }
    QStringList offered;
    for (const QString &entry : FilterEntries(filter))
        offered << EntryExtensions(entry);
    // The name before the latest change and the name now.
    auto shown = std::make_shared<std::pair<QString, QString>>(QString(), name->text());
    QObject::connect(name, &QLineEdit::textChanged, &dialog, [shown](const QString &text) {
        shown->first = std::exchange(shown->second, text);
    });
    auto putBack = [d = &dialog, name, shown, offered](int index) {
        const QString typed = shown->first;
        const QString suffix = QFileInfo(typed).suffix();
        const QString extension = EntryExtensions(d->nameFilters().value(index)).value(0);
        if (suffix.isEmpty() || extension.isEmpty() ||
            offered.contains(suffix, Qt::CaseInsensitive))
            return;
        if (name->text() == typed.left(typed.size() - suffix.size()) + extension)
            name->setText(typed);
    };
    // Connected after the dialog's own handler: the swap has been made.
    QObject::connect(types, &QComboBox::activated, &dialog, putBack);
}

// The names typed into the dialog's name field: one name, or several each in
// quotes ("a.rtf" "notes.txt"), relative to the folder shown.
QStringList TypedNames(const QFileDialog &dialog)
{
    const auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    const QString text = field ? field->text().trimmed() : QString();
    QStringList names;
    if (!text.startsWith(QLatin1Char('"'))) {
        if (!text.isEmpty())
            names << text;
    } else {
        for (const QString &part : text.split(QLatin1Char('"')))
            if (!part.trimmed().isEmpty())
                names << part;
    }
    QStringList paths;
    for (const QString &name : std::as_const(names))
        paths << QDir::cleanPath(dialog.directory().absoluteFilePath(name));
    return paths;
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
        KeepNameOnTypeChange(dialog, prompt.filter);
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
    QStringList chosen = dialog.selectedFiles();
    // With files chosen in the list, the dialog gives those alone and drops
    // any other name typed beside them (one the type shown hides, a
    // "notes.txt" among RTF files): they are the user's choice too, and the
    // command tells what it cannot take.
    if (prompt.mode == FilePromptMode::OpenMany) {
        for (const QString &typed : TypedNames(dialog)) {
            const QString canonical = QFileInfo(typed).canonicalFilePath();
            const bool listed = std::any_of(chosen.cbegin(), chosen.cend(), [&](const QString &c) {
                return c == typed ||
                       (!canonical.isEmpty() && QFileInfo(c).canonicalFilePath() == canonical);
            });
            if (!listed)
                chosen << typed;
        }
    }
    return chosen;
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
    for (;;) {
        QStringList chosen = Answer() ? Answer()(prompt) : RunDialog(parent, prompt);
        // The refusal comes before any question: a held project file is never
        // offered for replacing, under the name given or the name completed.
        // The question is asked of the file that is written.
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
        // A file the user would not replace: the dialog comes back with the
        // name and the type, for another name or a cancel.
        if (!chosen.isEmpty() && !MayReplace(parent, prompt, chosen.first())) {
            prompt.start = chosen.first();
            continue;
        }
        if (!chosen.isEmpty()) {
            NoteFileDialogChoice(chosen.first());
            if (given.selectedFilter)
                *given.selectedFilter = type;
        }
        return chosen;
    }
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
