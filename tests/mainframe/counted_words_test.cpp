// Counts the user reads take the noun in the singular for exactly one, in
// both languages: the variables import's result (which names values stored
// as 0 only when there were some) and the word table's caption. The word
// table's shares have the decimal mark of the interface's language.

#include "frame_fixture.h"
#include "text_in_browser.h"

#include "data/word_analysis.h"
#include "platform/ui_strings.h"
#include "shell/string_database.h"
#include "tools/overview_table_dlg.h"
#include "ui/object_list_ctrl.h"

#include <QFile>
#include <QLocale>

namespace
{

// Replaces the file prompt: an import that asks for its paths gets whatever the test has put in
// the list, so it runs without a dialog.
class ImportingFrame : public CTestFrame
{
public:
    using CTestFrame::CTestFrame;
    QStringList files;
    QStringList PromptForFiles(int) override { return files; }
};

} // namespace

TEST_F(FrameTest, CountsOfOneTakeTheSingular)
{
    const struct {
        int language;
        QLocale::Language locale;
        const char *imported;
        const char *caption;
        const char *share;
    } cases[] = {
        {1, QLocale::English, "Variables imported: 1 text updated, 1 line matched no text.",
         "Word frequencies: 1 text, 3 words", "33.33"},
        {0, QLocale::German,
         "Variablen importiert: 1 Text aktualisiert, 1 Zeile passte zu keinem Text.",
         "Worthäufigkeiten: 1 Text, 3 Wörter", "33,33"},
    };
    // A default-constructed locale takes the default in force now, so it can be put back after the
    // rounds have changed it.
    const QLocale before;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        QLocale::setDefault(QLocale(c.locale)); // as the interface's language sets it
        CStringDatabase strings;
        ASSERT_TRUE(strings.Open(QStringLiteral(TALVER_BIN_DIR "/TALver2007.str"), c.language));
        strings.InstallAsUiStringProvider();
        doc = std::make_unique<CTalDoc>();
        // The fixture's frame pointer owns this object; f only keeps the derived type, whose file
        // list is set below.
        auto *f = new ImportingFrame(doc.get(), &profile, false);
        frame.reset(f);
        // The language number goes into the name, p1.tl3 then p0.tl3, so each round has a project
        // of its own.
        const QString project = ProjectPath(QStringLiteral("p%1.tl3").arg(c.language));
        const int textId = OpenProjectWithText(
            *doc, project, "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 one two three\\par}",
            14);
        ASSERT_GT(textId, 0);
        RowCursor text;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_TEXTS, textId, text, false));
        // The import table names a text by its group as well, so the group's name is read from the
        // store rather than assumed.
        RowCursor group;
        ASSERT_TRUE(
            doc->m_store.ReadRow(TOPIC_TEXTGROUPS, text.GetInt(TEXT_FIELD_GROUP), group, false));

        // One text updated, one line for no text, every value readable.
        const QString table = dir.filePath(QStringLiteral("variables.txt"));
        QFile file(table);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Both rows carry the same group, so the text name alone decides: Interview is the one
        // updated, Nobody the one unmatched. The ages 4 and 5 are plain numbers, so the message
        // has no part about values stored as 0.
        file.write(
            QStringLiteral("Textgroup\tTextname\tAge\r\n%1\tInterview\t4\r\n%1\tNobody\t5\r\n")
                .arg(group.GetText(GROUP_FIELD_NAME))
                .toUtf8());
        // Closing flushes the buffered rows to disk before the import reads them.
        file.close();
        f->files = {table};
        f->OnImportVariables();
        ASSERT_EQ(f->messages.size(), 1);
        EXPECT_EQ(f->messages.first().toStdString(), c.imported);

        doc->RunWordFrequency(0, nullptr);
        EXPECT_EQ(f->WordTableCaption().toStdString(), c.caption);
        f->ShowWordRecords(0);
        COverviewTableDlg *words = nullptr;
        // A slot may hold another kind of window, or an overview of another topic; both leave
        // words null and the search goes on.
        for (int slot = TOOL_OVERVIEW_FIRST; slot <= TOOL_OVERVIEW_LAST && !words; ++slot)
            if (auto *w = qobject_cast<COverviewTableDlg *>(f->GetToolWindow(slot)))
                words = w->Type() == TOPIC_WORD_RECORDS ? w : nullptr;
        ASSERT_NE(words, nullptr);
        // The text has three different words, each occurring once, so every share is 1/3, or 33.33
        // percent, and whichever row comes first will do.
        const QList<std::uint32_t> keys = words->List()->GetRowKeys(false);
        ASSERT_EQ(keys.size(), 3);
        QString share;
        ASSERT_TRUE(words->List()->GetCellText(keys.first(), WORD_RECORD_FIELD_PERCENT, share));
        EXPECT_EQ(share.toStdString(), c.share);
        f->CloseProject();
        // The frame was built on the document's bare pointer, so it goes before the next round
        // replaces the document.
        frame.reset();
    }
    QLocale::setDefault(before);
    SetUiStringProvider({});
}
