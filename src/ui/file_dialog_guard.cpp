#include "ui/file_dialog_guard.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QFileInfo>
#include <QMimeDatabase>

namespace
{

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
        return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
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

} // namespace

void GuardFileDialog(QFileDialog &dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (dialog.iconProvider() != &SharedProvider())
        dialog.setIconProvider(&SharedProvider());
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
