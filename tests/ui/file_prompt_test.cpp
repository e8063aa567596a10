// The file a save prompt writes: the type the user chose decides, and its
// extension is added to a name without one of the offered extensions; the
// question whether to replace a file is asked of that final name. Answered
// once in place of the dialog and once through the real dialog, typed into
// and accepted as a user would.

#include "ui/file_dialog_folder.h"
#include "ui/file_prompt.h"

#include "data/message_sink.h"
#include "support/test_strings.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

const QString TABLE = QStringLiteral("Table (*.txt *.csv)");
const QString HTML = QStringLiteral("HTML document (*.htm *.html)");

class RecordingSink : public CMessageSink
{
public:
    int ShowMessage(const QString &text, const QString &, unsigned) override
    {
        shown << text;
        return answer;
    }
    QStringList shown;
    int answer = ANSWER_NO;
};

class FilePromptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        UseUiStrings({{142001, QStringLiteral("REPLACE %s")}});
        SetFilePromptMessageSink(&sink);
    }
    void TearDown() override
    {
        SetFilePromptAnswer({});
        SetFilePromptMessageSink(nullptr);
        SetUiStringProvider({});
        ResetFileDialogFolder();
    }

    // The save prompt answered with `typed` and the entry `chosen` (empty:
    // left as shown); the name given back and the type it is written as.
    QString Save(const QString &filter, const QString &typed, const QString &chosen, QString *type,
                 const QString &defaultSuffix = QString())
    {
        SetFilePromptAnswer([&](const FilePrompt &prompt) {
            if (!chosen.isEmpty())
                *prompt.selectedFilter = chosen;
            return QStringList{dir.filePath(typed)};
        });
        FilePrompt prompt = MakeFilePrompt("test save", FilePromptMode::Save,
                                           QStringLiteral("Save"), dir.path(), filter);
        prompt.defaultSuffix = defaultSuffix;
        prompt.selectedFilter = type;
        const QString path = PromptFileName(nullptr, prompt);
        return path.isEmpty() ? QString() : QFileInfo(path).fileName();
    }

    QTemporaryDir dir;
    RecordingSink sink;
};

TEST_F(FilePromptTest, TheTypeChosenDecidesAndABareNameGetsItsExtension)
{
    const QString both = TABLE + QStringLiteral(";;") + HTML;
    const struct {
        const char *typed;
        QString chosen;
        const char *written;
        QString type;
    } cases[] = {
        {"Codings", HTML, "Codings.htm", HTML},
        {"Codings", TABLE, "Codings.txt", TABLE},
        {"Codings", QString(), "Codings.txt", TABLE}, // the entry shown first
        // A name with an offered extension keeps it, and its type is written.
        {"Codings.csv", HTML, "Codings.csv", TABLE},
        {"Codings.HTML", TABLE, "Codings.HTML", HTML},
        // Any other dot belongs to the name.
        {"Interview 3.2", HTML, "Interview 3.2.htm", HTML},
        {"Codings.v2", TABLE, "Codings.v2.txt", TABLE},
        {"Codings.", HTML, "Codings.htm", HTML},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        QString type;
        EXPECT_EQ(Save(both, QString::fromUtf8(c.typed), c.chosen, &type),
                  QString::fromUtf8(c.written));
        EXPECT_EQ(type, c.type);
    }
    // An entry without an extension of its own: only a name without any dot
    // takes the default suffix.
    const QString any = QStringLiteral("All files (*)");
    QString type;
    EXPECT_EQ(Save(any, QStringLiteral("plan"), QString(), &type, QStringLiteral("mod")),
              QStringLiteral("plan.mod"));
    EXPECT_EQ(Save(any, QStringLiteral("plan.v2"), QString(), &type, QStringLiteral("mod")),
              QStringLiteral("plan.v2"));
    EXPECT_TRUE(sink.shown.isEmpty()) << sink.shown.join(u'|').toStdString();
}

TEST_F(FilePromptTest, TheReplaceQuestionIsAskedOfTheNameWithItsExtension)
{
    const QString both = TABLE + QStringLiteral(";;") + HTML;
    const QString existing = dir.filePath(QStringLiteral("Codings.htm"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    QString type;
    sink.answer = ANSWER_NO;
    EXPECT_EQ(Save(both, QStringLiteral("Codings"), HTML, &type), QString());
    EXPECT_EQ(sink.shown,
              QStringList{QStringLiteral("REPLACE ") + QDir::toNativeSeparators(existing)});
    // No: the type stays as the caller had it.
    EXPECT_TRUE(type.isEmpty());

    sink.shown.clear();
    sink.answer = ANSWER_YES;
    EXPECT_EQ(Save(both, QStringLiteral("Codings"), HTML, &type), QStringLiteral("Codings.htm"));
    EXPECT_EQ(sink.shown.size(), 1);
    // The other type's file does not exist: no question.
    sink.shown.clear();
    EXPECT_EQ(Save(both, QStringLiteral("Codings"), TABLE, &type), QStringLiteral("Codings.txt"));
    EXPECT_TRUE(sink.shown.isEmpty());
}

// The real dialog, with the second type picked from its list and a bare name
// typed: the name comes back without the first type's extension.
TEST_F(FilePromptTest, TheDialogGivesTheExtensionOfTheTypePickedInIt)
{
    SetFilePromptAnswer({});
    bool driven = false;
    std::function<void()> drive = [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(20, drive);
            return;
        }
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!types || !name) {
            dialog->reject();
            return;
        }
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Down); // the user picks the second type
        name->setFocus();
        name->clear();
        QTest::keyClicks(name, QStringLiteral("Codings"));
        driven = true;
        QTest::keyClick(name, Qt::Key_Return);
    };
    QTimer::singleShot(0, drive);
    FilePrompt prompt = MakeFilePrompt("test save", FilePromptMode::Save, QStringLiteral("Save"),
                                       dir.path(), TABLE + QStringLiteral(";;") + HTML);
    prompt.defaultSuffix = QStringLiteral("txt");
    QString type;
    prompt.selectedFilter = &type;
    const QString path = PromptFileName(nullptr, prompt);
    ASSERT_TRUE(driven);
    EXPECT_EQ(path, dir.filePath(QStringLiteral("Codings.htm")));
    EXPECT_EQ(type, HTML);
}

} // namespace
