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
    // No: the dialog comes back with the name, and is then cancelled.
    QStringList proposed;
    SetFilePromptAnswer([&](const FilePrompt &prompt) {
        proposed << prompt.start;
        if (proposed.size() > 1)
            return QStringList();
        *prompt.selectedFilter = HTML;
        return QStringList{dir.filePath(QStringLiteral("Codings"))};
    });
    FilePrompt prompt =
        MakeFilePrompt("test save", FilePromptMode::Save, QStringLiteral("Save"), dir.path(), both);
    prompt.selectedFilter = &type;
    EXPECT_EQ(PromptFileName(nullptr, prompt), QString());
    EXPECT_EQ(proposed, (QStringList{dir.path(), existing}));
    EXPECT_EQ(sink.shown,
              QStringList{QStringLiteral("REPLACE ") + QDir::toNativeSeparators(existing)});
    // Cancelled: the type stays as the caller had it.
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

// What the user does in each file dialog that opens, in turn: its name
// field and its list of types are handed over. A dialog beyond the steps is
// cancelled. Polls while `context` lives.
using DialogStep = std::function<void(QFileDialog &, QLineEdit &, QComboBox &)>;

void DriveDialogs(QObject *context, const QList<DialogStep> &steps, int *opened)
{
    auto again = [context, steps, opened] {
        QTimer::singleShot(20, context,
                           [context, steps, opened] { DriveDialogs(context, steps, opened); });
    };
    auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
    auto *types =
        dialog ? dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")) : nullptr;
    auto *name = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!dialog || !types || !name || !dialog->property("talDriven").isNull()) {
        again();
        return;
    }
    dialog->setProperty("talDriven", true);
    if ((*opened)++ >= steps.size())
        dialog->reject();
    else
        steps[*opened - 1](*dialog, *name, *types);
    again();
}

void TypeName(QLineEdit &name, const QString &text)
{
    // Typing replaces the file chosen in the list only while the name field
    // has the focus, in an active window.
    name.window()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(name.window()));
    name.setFocus();
    name.clear();
    QTest::keyClicks(&name, text);
    // The list of names it completes to is not chosen from.
    if (QWidget *completions = QApplication::activePopupWidget())
        completions->hide();
}

void PickType(QComboBox &types, int index)
{
    types.setFocus();
    while (types.currentIndex() < index)
        QTest::keyClick(&types, Qt::Key_Down);
    while (types.currentIndex() > index)
        QTest::keyClick(&types, Qt::Key_Up);
}

// The real dialog, the name typed first and the type picked after it: the
// dialog's own swap of the name's last part for the type's extension stands
// only where that part is an offered extension.
TEST_F(FilePromptTest, ThroughTheDialogANameTypedFirstKeepsItsLastPart)
{
    SetFilePromptAnswer({});
    const struct {
        const char *typed;
        int type;
        const char *written;
    } cases[] = {
        {"Interview 3.2", 1, "Interview 3.2.htm"},
        {"Codings.txt", 1, "Codings.htm"},
        {"Codings.htm", 0, "Codings.txt"},
        {"Plan v1.final", 0, "Plan v1.final.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        int opened = 0;
        QObject context;
        DriveDialogs(&context, {[&](QFileDialog &, QLineEdit &name, QComboBox &types) {
            PickType(types, c.type == 0 ? 1 : 0);
            TypeName(name, QString::fromUtf8(c.typed));
            PickType(types, c.type);
            QTest::keyClick(&name, Qt::Key_Return);
        }},
                     &opened);
        FilePrompt prompt =
            MakeFilePrompt("test save", FilePromptMode::Save, QStringLiteral("Save"), dir.path(),
                           TABLE + QStringLiteral(";;") + HTML);
        const QString path = PromptFileName(nullptr, prompt);
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(path, dir.filePath(QString::fromUtf8(c.written)));
    }
}

// No to the question whether to replace a file brings the dialog back with
// the name and the type; another name is then written.
TEST_F(FilePromptTest, ThroughTheDialogNoToReplaceReturnsToTheDialogWithTheName)
{
    SetFilePromptAnswer({});
    const QString existing = dir.filePath(QStringLiteral("Interview.htm"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    sink.answer = ANSWER_NO;
    QString shownAgain;
    QString typeAgain;
    int opened = 0;
    QObject context;
    DriveDialogs(&context,
                 {[](QFileDialog &, QLineEdit &name, QComboBox &types) {
                      TypeName(name, QStringLiteral("Interview"));
                      PickType(types, 1);
                      QTest::keyClick(&name, Qt::Key_Return);
                  },
                  [&](QFileDialog &dialog, QLineEdit &name, QComboBox &) {
                      shownAgain = name.text();
                      typeAgain = dialog.selectedNameFilter();
                      TypeName(name, QStringLiteral("Interview 2"));
                      QTest::keyClick(&name, Qt::Key_Return);
                  }},
                 &opened);
    FilePrompt prompt = MakeFilePrompt("test save", FilePromptMode::Save, QStringLiteral("Save"),
                                       dir.path(), TABLE + QStringLiteral(";;") + HTML);
    QString type;
    prompt.selectedFilter = &type;
    const QString path = PromptFileName(nullptr, prompt);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(sink.shown,
              QStringList{QStringLiteral("REPLACE ") + QDir::toNativeSeparators(existing)});
    EXPECT_EQ(shownAgain, QStringLiteral("Interview.htm"));
    EXPECT_EQ(typeAgain, HTML);
    EXPECT_EQ(path, dir.filePath(QStringLiteral("Interview 2.htm")));
    EXPECT_EQ(type, HTML);
}

} // namespace
