/*
 * Reads a text file whose encoding is not known beforehand and shows it in a read-only window that
 * does not block the program. The ok flag of the reader tells a file that cannot be opened from an
 * empty one, as both give an empty string.
 */
#include "ui/text_file_window.h"

#include "shell/app_globals.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QVBoxLayout>

QString ReadPlainTextFile(const QString &path, bool *ok)
{
    QFile file(path);
    if (ok)
        *ok = false;
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    if (ok)
        *ok = true;
    // A byte order mark settles the encoding and is cut off, so that it does not end up in the
    // text.
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // Without a mark: UTF-16 shows as a zero byte after most ASCII characters.
    int zeros = 0;
    // Odd positions hold the high bytes of little endian UTF-16.
    for (qsizetype i = 1; i < bytes.size(); i += 2)
        zeros += bytes[i] == '\0';
    // At least half of the two-byte units need a zero high byte: "abc" in UTF-16 has 6 bytes and 3
    // zeros, and 12 >= 6 holds. An odd size rules UTF-16 out.
    if (bytes.size() % 2 == 0 && bytes.size() >= 2 && zeros * 4 >= bytes.size())
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes);
    return QString::fromUtf8(bytes);
}

QDialog *ShowTextFileWindow(QWidget *parent, const QString &path, const QString &title)
{
    bool ok = false;
    QString text = ReadPlainTextFile(path, &ok);
    if (!ok) {
        // The reader's QFile is gone, so the file is opened again for its error text.
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QMessageBox::warning(parent, g_appTitle,
                             QDir::toNativeSeparators(path) + QStringLiteral("\n") +
                                 file.errorString());
        return nullptr;
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    auto *window = new QDialog(parent, Qt::Window);
    window->setObjectName(QStringLiteral("textFileWindow"));
    // The returned pointer is invalid once the user closes the window.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title.isEmpty() ? QFileInfo(path).fileName() : title);
    auto *layout = new QVBoxLayout(window);
    auto *view = new QPlainTextEdit(window);
    view->setObjectName(QStringLiteral("text"));
    view->setReadOnly(true);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->setPlainText(text);
    layout->addWidget(view);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, window);
    // The Close button has the reject role, so its click arrives as rejected.
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::close);
    layout->addWidget(buttons);
    window->resize(640, 480);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
