#include "ui/file_dialog_guard.h"

#include "platform/ui_strings.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeDatabase>
#include <QTreeView>

#include <algorithm>

namespace
{
constexpr int IDS_SUFFIX_FILE = 142612;

// Icons and type names from the file name alone.
class CNameOnlyIconProvider : public QFileIconProvider
{
public:
    using QFileIconProvider::icon;

    QIcon icon(const QFileInfo &info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::icon(info);
        const QMimeType type = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        const QIcon themed = QIcon::fromTheme(type.iconName());
        return themed.isNull() ? QFileIconProvider::icon(QAbstractFileIconProvider::File) : themed;
    }

    QString type(const QFileInfo &info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::type(info);
        const QMimeType type =
            QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        // A suffix the MIME database does not know (the project's own among
        // them) names the file by its suffix, not as "unknown".
        const QString bySuffix = UiString(IDS_SUFFIX_FILE);
        if (type.isDefault() && !info.suffix().isEmpty() && !bySuffix.isEmpty())
            return UiFormat(bySuffix, {info.suffix().toUpper()});
        return type.comment();
    }
};

CNameOnlyIconProvider &SharedProvider()
{
    static CNameOnlyIconProvider provider;
    return provider;
}

// A dialog is polished before its views ask for the first icon.
class CFileDialogFilter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            if (auto *dialog = qobject_cast<QFileDialog *>(watched))
                GuardFileDialog(*dialog);
            else if (auto *window = qobject_cast<QDialog *>(watched))
                GuardFileCompleters(*window);
        }
        return false;
    }
};

// Qt sizes the detail view's size, type and date columns for short English
// texts, so grouped sizes, the type names of the interface language and a
// longer heading ("Änderungsdatum") were cut. Each folder listed widens them
// to what their headings and rows show (never narrower, so a width the user
// drags stays).
void FitDetailColumns(QFileDialog &dialog)
{
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    auto *model = dialog.findChild<QFileSystemModel *>();
    if (!view || !model) {
        // Qt makes the dialog's widgets when it first needs them.
        if (!dialog.property("talFitLater").toBool()) {
            dialog.setProperty("talFitLater", true);
            QMetaObject::invokeMethod(
                &dialog, [d = &dialog] { FitDetailColumns(*d); }, Qt::QueuedConnection);
        }
        return;
    }
    if (view->property("talFitsColumns").toBool())
        return;
    view->setProperty("talFitsColumns", true);
    auto fit = [view] {
        QHeaderView *header = view->header();
        const QAbstractItemModel *shown = view->model();
        const QModelIndex folder = view->rootIndex();
        // The first rows are enough to size the columns of a large folder.
        const int rows = std::min(shown ? shown->rowCount(folder) : 0, 1000);
        for (int column : {1, 2, 3}) {
            int wanted = header->sectionSizeHint(column);
            for (int row = 0; row < rows; ++row)
                wanted = std::max(
                    wanted, view->sizeHintForIndex(shown->index(row, column, folder)).width());
            if (wanted > header->sectionSize(column))
                header->resizeSection(column, wanted);
        }
    };
    QObject::connect(model, &QFileSystemModel::directoryLoaded, view, fit);
    // Rows that arrive later (a folder still being read) widen the columns too.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view, fit, Qt::QueuedConnection);
    fit();
}

} // namespace

void GuardFileDialog(QFileDialog &dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (dialog.iconProvider() != &SharedProvider())
        dialog.setIconProvider(&SharedProvider());
    FitDetailColumns(dialog);
}

void GuardFileCompleters(QWidget &window)
{
    // Qt's print dialog completes "Output file" through a file system model
    // of its own, which learns each listed file's type from its contents.
    for (QFileSystemModel *model : window.findChildren<QFileSystemModel *>())
        if (model->iconProvider() != &SharedProvider())
            model->setIconProvider(&SharedProvider());
}

void InstallFileDialogGuard()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    static CFileDialogFilter *filter = nullptr;
    if (filter)
        return;
    filter = new CFileDialogFilter;
    filter->setParent(app);
    app->installEventFilter(filter);
}
