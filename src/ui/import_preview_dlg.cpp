/*
 * Shows one rich-text page in a read-only view above an OK button, with all the work done in the
 * constructor. The mode chooses the caption and, through PageName and PagePath, the page. The form
 * of the resulting path decides how its bytes are read, and one size limit holds for both ways
 * before the text is streamed into the view's document.
 */
#include "ui/import_preview_dlg.h"

#include "platform/file_utils.h"
#include "platform/rich_text_document.h"
#include "platform/ui_strings.h"
#include "shell/bundle_strings.h"
#include "ui/control_id.h"
#include "ui/rich_edit50_ctrl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
constexpr int PAGE_TABLE_IMPORT = 17;
constexpr int PAGE_INTRODUCTION = 20;
constexpr int IDS_TABLE_IMPORT_CAPTION = 100026;
constexpr int IDS_INTRODUCTION_CAPTION = 24021;
constexpr int IDS_OK = 57345;
constexpr qint64 MAX_PAGE_BYTES = 16 * 1024 * 1024;
} // namespace

QString CImportPreviewDlg::PageName(int mode)
{
    // Any mode other than 1 gets the introduction page.
    return LoadBundleString(mode == 1 ? PAGE_TABLE_IMPORT : PAGE_INTRODUCTION);
}

QString CImportPreviewDlg::PagePath(const QString &folder, int mode)
{
    const QString name = PageName(mode);
    // Without a name there is no path, and the constructor then tries neither way of reading.
    if (name.isEmpty())
        return QString();
    const QString local = QDir(folder).filePath(name);
    // QDir takes an empty folder as the working directory, so without the first test a file of
    // that name there would be picked over the bundle's page.
    if (!folder.isEmpty() && QFileInfo(local).isFile())
        return local;
    return QStringLiteral(":/lang/pages/") + name;
}

CImportPreviewDlg::CImportPreviewDlg(QWidget *parent, const QString &folder, int mode)
    : QDialog(parent)
{
    setWindowTitle(UiString(mode == 1 ? IDS_TABLE_IMPORT_CAPTION : IDS_INTRODUCTION_CAPTION));
    auto *layout = new QVBoxLayout(this);
    m_view = new CRichEdit50Ctrl(this);
    SetControlId(m_view, ID_VIEW);
    m_view->setReadOnly(true);
    layout->addWidget(m_view);
    m_ok = new QPushButton(UiString(IDS_OK), this);
    SetControlId(m_ok, ID_OK);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(m_ok, 0, Qt::AlignHCenter);
    resize(560, 440);

    // A page that cannot be read leaves the view empty.
    QByteArray rtf;
    const QString path = PagePath(folder, mode);
    bool read = false;
    if (path.startsWith(QStringLiteral(":/"))) {
        QFile file(path);
        // The size is tested before readAll, so a page over the limit is never loaded into memory.
        read = file.open(QIODevice::ReadOnly) && file.size() <= MAX_PAGE_BYTES;
        if (read)
            rtf = file.readAll();
    } else if (!path.isEmpty()) {
        read = ReadSmallRegularFile(path, MAX_PAGE_BYTES, rtf) == SmallFileRead::Ok;
    }
    if (read) {
        CRichTextDocument page(m_view->document());
        page.StreamIn(&rtf, false);
        const int length = page.GetTextLength();
        QTextCursor cursor = m_view->textCursor();
        // The first call sets the anchor and the second extends the selection by one character: a
        // length of 10 selects from 8 to 9. With a length of 0 or 1 both positions become 0 and
        // nothing is selected.
        cursor.setPosition(qMax(0, length - 2));
        cursor.setPosition(qMax(0, length - 1), QTextCursor::KeepAnchor);
        m_view->setTextCursor(cursor);
    }
}
