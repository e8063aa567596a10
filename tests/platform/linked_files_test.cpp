/*
 * Checks how a file that a project links to is judged, handed to the desktop or refused, and how
 * small files are read within a bound. The fixture makes real files with their execute bits set,
 * and replaces the desktop by an object that records URLs, so a test can see both the verdict of
 * CheckLinkedFile and what OpenLinkedFile did with it. The reading tests need no fixture: they
 * give ReadSmallRegularFile ordinary files, links, a pipe and an endless device.
 */
#include "platform/file_utils.h"
#include "platform/ui_strings.h"
#include "support/pipe_device_files.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace
{

// What the desktop was asked to open, instead of opening it.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Grows with each opening, so a test that compares the whole list must clear it between cases.
    QList<QUrl> urls;
public slots:
    // The desktop services find this by its name, "Open", through the meta-object. It has to stay
    // a slot with one QUrl argument, or the handler set in SetUp no longer reaches it.
    void Open(const QUrl &url) { urls << url; }
};

class LinkedFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
        // Stands in for the real texts: id 7 would give "<7 %s>", with %s left for the path. The
        // tests can then tell which message was chosen without depending on its wording.
        SetUiStringProvider([](int id) { return QStringLiteral("<%1 %s>").arg(id); });
    }
    // The URL handler and the string provider hold for the whole process, and the handler points
    // at a member of this fixture. Both are taken back here, before catcher is destroyed.
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        SetUiStringProvider(nullptr);
    }

    // A file as FAT, NTFS and network mounts show every file: executable.
    QString Make(const QString &name, const QByteArray &contents)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
        // function that returns a QString.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        EXPECT_TRUE(file.setPermissions(file.permissions() | QFileDevice::ExeOwner |
                                        QFileDevice::ExeGroup | QFileDevice::ExeOther));
        return path;
    }

    QTemporaryDir dir;
    UrlCatcher catcher;
};

// The literal is split after \x7f because E is a hexadecimal digit and would be taken into the
// escape. The length of 20 is given because the bytes contain zeros, at which a plain C string
// would end.
const QByteArray ELF("\x7f"
                     "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x3e\x00",
                     20);

TEST_F(LinkedFileTest, DocumentsOpenWhateverTheirExecuteBitProgramsNever)
{
    struct Case {
        const char *name;
        QByteArray contents;
        LinkedFileCheck expected;
    };
    // Both name and contents count. "run" has no suffix and is refused with a #! line, while
    // README, also without a suffix, opens; tool.py and run.sh hold harmless-looking text without
    // such a line and are still refused. START.CMD expects the same verdict for a suffix in
    // capitals.
    const Case cases[] = {
        {"report.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n",
         LinkedFileCheck::Document},
        {"notes.txt", "Interview notes\nsecond line\n", LinkedFileCheck::Document},
        {"table.csv", "a;b;c\n1;2;3\n", LinkedFileCheck::Document},
        {"letter.rtf", "{\\rtf1\\ansi hello\\par}", LinkedFileCheck::Document},
        {"page.html", "<html><body>text</body></html>", LinkedFileCheck::Document},
        {"photo.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), LinkedFileCheck::Document},
        {"README", "Plain words without a suffix.\n", LinkedFileCheck::Document},
        {"tool", ELF, LinkedFileCheck::Program},
        {"innocent.pdf", ELF, LinkedFileCheck::Program}, // a program in a document's name
        {"libthing.so", ELF, LinkedFileCheck::Program},
        {"run.sh", "echo hello\n", LinkedFileCheck::Program},
        {"run", "#!/bin/sh\necho hello\n", LinkedFileCheck::Program},
        {"tool.py", "print('hello')\n", LinkedFileCheck::Program},
        {"tool.pl", "print \"hello\";\n", LinkedFileCheck::Program},
        {"start.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c true\n",
         LinkedFileCheck::Program},
        {"setup.exe", "MZ\x90\x00\x03\x00\x00\x00", LinkedFileCheck::Program},
        {"install.msi", "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", LinkedFileCheck::Program},
        {"start.bat", "@echo off\r\n", LinkedFileCheck::Program},
        {"START.CMD", "@echo off\r\n", LinkedFileCheck::Program},
        {"app.jar", "PK\x03\x04", LinkedFileCheck::Program},
    };
    for (const Case &c : cases) {
        const QString path = Make(QLatin1String(c.name), c.contents);
        EXPECT_EQ(CheckLinkedFile(path), c.expected) << c.name;
        QString reason;
        // The URLs of the case before are dropped, so that the comparison below sees this case
        // alone.
        catcher.urls.clear();
        const bool opened = OpenLinkedFile(path, QString(), &reason);
        if (c.expected == LinkedFileCheck::Document) {
            EXPECT_TRUE(opened) << c.name;
            EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(path)}) << c.name;
            EXPECT_TRUE(reason.isEmpty()) << c.name;
        } else {
            EXPECT_FALSE(opened) << c.name;
            EXPECT_TRUE(catcher.urls.isEmpty()) << c.name;
            // The expected text is the provider's template with the id and then the path filled
            // in, which shows that the refusal names the file.
            EXPECT_EQ(reason, QStringLiteral("<%1 %2>")
                                  .arg(STR_LINKED_FILE_PROGRAM)
                                  .arg(QDir::toNativeSeparators(path)))
                << c.name;
        }
    }
}

TEST_F(LinkedFileTest, MissingFilesFoldersAndPipesAreRefusedWithTheirReason)
{
    // Its name is that of a text document, but opening a pipe for reading blocks until a writer
    // comes. It must therefore be refused by its file type, before an attempt to read its
    // contents.
    const QString fifo = dir.filePath(QStringLiteral("pipe.txt"));
    ASSERT_TRUE(MakeFifo(fifo));
    const struct {
        QString path;
        LinkedFileCheck expected;
        int text;
    } cases[] = {
        {dir.filePath(QStringLiteral("gone.pdf")), LinkedFileCheck::Missing,
         STR_LINKED_FILE_MISSING},
        {QString(), LinkedFileCheck::Missing, STR_LINKED_FILE_MISSING},
        {dir.path(), LinkedFileCheck::NotAFile, STR_LINKED_FILE_NOT_A_FILE},
        {fifo, LinkedFileCheck::NotAFile, STR_LINKED_FILE_NOT_A_FILE},
    };
    // Set up before the first call that meets the pipe, and asked after the loop whether it had to
    // step in.
    FifoHangGuard guard(fifo);
    for (const auto &c : cases) {
        EXPECT_EQ(CheckLinkedFile(c.path), c.expected) << c.path.toStdString();
        QString reason;
        EXPECT_FALSE(OpenLinkedFile(c.path, QString(), &reason));
        // Compared up to the id and the space after it; the path that follows is not part of this
        // check.
        EXPECT_TRUE(reason.startsWith(QStringLiteral("<%1 ").arg(c.text))) << reason.toStdString();
    }
    EXPECT_TRUE(catcher.urls.isEmpty());
    EXPECT_FALSE(guard.Fired());

    // The copy in the link folder is what is checked and opened.
    QDir(dir.path()).mkdir(QStringLiteral("links"));
    const QString copy = dir.filePath(QStringLiteral("links/report.txt"));
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("text\n");
    file.close();
    // The Windows path does not exist here, so the file is looked for in the link folder under the
    // last part of the name, report.txt, which means that backslashes count as separators on this
    // platform too. The reason argument may be left out.
    EXPECT_TRUE(OpenLinkedFile(QStringLiteral("C:\\old\\report.txt"),
                               dir.filePath(QStringLiteral("links"))));
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(copy)});
}

TEST(SmallFileReadTest, OnlyRegularFilesWithinTheirBoundAreRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is closed when the lambda returns, so its bytes are written out before a case reads
    // it.
    auto make = [&dir](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_TRUE(MakeFifo(fifo));
    // A device that never ends: reading until the end of the file would not return, so it too must
    // be refused by type, even through a link.
    const QString zero = dir.filePath(QStringLiteral("zero"));
    ASSERT_TRUE(MakeLinkToDevZero(zero));
    // One file at the bound of 16 bytes and one a single byte over it: the bound itself is still
    // allowed.
    const QString exact = make(QStringLiteral("exact"), QByteArray(16, 'x'));
    const QString over = make(QStringLiteral("over"), QByteArray(17, 'x'));
    const QString empty = make(QStringLiteral("empty"), QByteArray());
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(exact, link));

    const struct {
        QString path;
        SmallFileRead expected;
        qsizetype size;
    } cases[] = {
        {exact, SmallFileRead::Ok, 16},
        {link, SmallFileRead::Ok, 16},
        {empty, SmallFileRead::Ok, 0},
        {over, SmallFileRead::TooLarge, 0},
        {dir.filePath(QStringLiteral("missing")), SmallFileRead::Missing, 0},
        {QString(), SmallFileRead::Missing, 0},
        {dir.path(), SmallFileRead::NotRegular, 0},
        {fifo, SmallFileRead::NotRegular, 0},
        {zero, SmallFileRead::NotRegular, 0},
    };
    FifoHangGuard guard(fifo);
    for (const auto &c : cases) {
        // Starts with old contents to show that they are replaced on success and cleared on
        // failure; the refused cases expect size 0.
        QByteArray bytes("left over");
        EXPECT_EQ(ReadSmallRegularFile(c.path, 16, bytes), c.expected) << c.path.toStdString();
        EXPECT_EQ(bytes.size(), c.size) << c.path.toStdString();
    }
    EXPECT_FALSE(guard.Fired());
}

TEST(SmallFileReadTest, MemoryFollowsTheFileNotTheBound)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A repeating alphabet, so that a lost or misplaced chunk shows in the comparison, which it
    // would not with equal bytes.
    QByteArray content(200000, '\0');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char('a' + i % 26);
    QFile file(dir.filePath(QStringLiteral("vars")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QByteArray bytes;
    ASSERT_EQ(ReadSmallRegularFile(file.fileName(), qint64(256) << 20, bytes), SmallFileRead::Ok);
    EXPECT_EQ(bytes, content);
    // The bound passed above is 256 MiB and the file has 200000 bytes. A buffer reserved for the
    // bound would fail here, while one that grows with the data stays under 1 MiB.
    EXPECT_LT(bytes.capacity(), qsizetype(1) << 20);
    // Across chunks the bound still holds to the byte.
    EXPECT_EQ(ReadSmallRegularFile(file.fileName(), content.size() - 1, bytes),
              SmallFileRead::TooLarge);
    // The buffer held the whole file from the read before; a file one byte over the bound must not
    // leave a part of it there.
    EXPECT_TRUE(bytes.isEmpty());
}

} // namespace

#include "linked_files_test.moc"
