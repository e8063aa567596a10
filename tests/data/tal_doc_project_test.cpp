/*
 * Runs a project document against a real file in a temporary folder and checks what reaches the
 * file and what comes back. The fixture opens the document; a test changes it, its engine or its
 * store, and often reopens the file so that the answers come from storage and not from memory. The
 * colour filters, toolbar codes and character set are globals that outlive a document, so tests
 * give them other values before loading. Further tests walk the code tree, with its notices to
 * panes, and copy pane rows through the store.
 */
#include "project_doc_support.h"

#include "data/data_engine.h"
#include "data/pane_observer.h"
#include "data/pane_records.h"
#include "data/project_settings.h"
#include "data/tal_doc.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace {

// Field of a code row that holds the key of its parent; 0 there puts the code at the top level.
constexpr int CODE_PARENT_FIELD = 2;

// A document with a real project file open, its stored topics loaded.
class ProjectDocTest : public ::testing::Test
{
protected:
    // The path lies in the temporary folder, so the folder is checked before anything is opened in
    // it.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("project.tl3"));
        Open();
    }

    void Open()
    {
        OpenProjectDocument(doc, path);
    }

    // Closes the document (and with it the database) and opens the file again.
    void Reopen()
    {
        // The old document goes first, so two never hold the file at once. Pointers taken from it,
        // such as the engine, must be fetched again from the new one.
        doc.reset();
        Open();
    }

    // Returns the key, which NewRow has already given out. The checks are EXPECT because ASSERT
    // can stand only in functions that return nothing.
    int AddCode(int parent)
    {
        RowCursor row;
        EXPECT_TRUE(doc->m_store.NewRow(TOPIC_CODEWORDS, row, 0));
        const int key = row.GetKey();
        row.SetInt(CODE_PARENT_FIELD, parent);
        EXPECT_TRUE(row.WriteRowSilent());
        return key;
    }

    // Writes any parent without looking at the tree, which lets a test close a circle of codes.
    void SetCodeParent(int code, int parent)
    {
        RowCursor row;
        ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODEWORDS, code, row, false));
        row.SetInt(CODE_PARENT_FIELD, parent);
        ASSERT_TRUE(row.WriteRowSilent());
    }

    // Reads the stored text from the engine and not from the document's members, so it shows what
    // was saved and in which form.
    QString Setup(const QString &key)
    {
        QString value;
        EXPECT_TRUE(doc->m_pEngine->GetSetupValue(key, value));
        return value;
    }

    // Declared before the document, so it is destroyed after it: the database is closed by the
    // time the folder is removed.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<CTalDoc> doc;
};

TEST_F(ProjectDocTest, SettingsSurviveCloseAndReopen)
{
    // The project keeps the retrieval query; the working preferences live in
    // the user's profile.
    doc->m_options.m_nMinCodes = 3;
    doc->m_options.m_nFollowCode = 8;
    doc->m_options.m_nFollowDistance = 4;
    doc->m_options.m_nNearOutput = 2;
    doc->m_options.m_codeIds = {12, 4, 9};
    g_charSet = 204;
    doc->m_nProjectMemoId = 17;
    g_colorCodingsFilter = {0xFF, 0x00FF00};
    g_colorCodesFilter = {0x123456};
    g_colorTextFilter = {};
    g_toolbarCodeIds = {12, 7};
    // The options are compared as one text, taken before saving and again after loading.
    QString savedOptions;
    doc->m_options.ToString(savedOptions, false);

    doc->SaveSettings();
    // Lists are stored with a bar after each number, the last one included; an empty list is
    // stored as an empty text.
    EXPECT_EQ(Setup(QStringLiteral("Codes2Toolbar")), QStringLiteral("12|7|"));
    EXPECT_EQ(Setup(QStringLiteral("ColorTextFilter")), QString());
    EXPECT_EQ(Setup(QStringLiteral("CharSet")), QStringLiteral("204"));

    Reopen();
    // Every global gets a value that differs from the saved one, so a setting that was not loaded
    // is noticed. The text filter holds 5 here because its saved list is empty, and loading must
    // clear it.
    g_charSet = 0;
    g_colorCodingsFilter = {1};
    g_colorCodesFilter.clear();
    g_colorTextFilter = {5};
    g_toolbarCodeIds.clear();
    doc->LoadSettings();

    QString loadedOptions;
    doc->m_options.ToString(loadedOptions, false);
    EXPECT_EQ(loadedOptions, savedOptions);
    // Checked one by one as well, since the comparison of texts would not notice an option that
    // ToString leaves out.
    EXPECT_EQ(doc->m_options.m_nMinCodes, 3);
    EXPECT_EQ(doc->m_options.m_nFollowDistance, 4);
    EXPECT_EQ(doc->m_options.m_codeIds, QList<quint32>({12, 4, 9}));
    EXPECT_EQ(g_charSet, 204);
    EXPECT_EQ(doc->m_nProjectMemoId, 17);
    EXPECT_EQ(g_colorCodingsFilter, QList<int>({0xFF, 0x00FF00}));
    EXPECT_EQ(g_colorCodesFilter, QList<int>({0x123456}));
    EXPECT_TRUE(g_colorTextFilter.isEmpty());
    EXPECT_EQ(g_toolbarCodeIds, QList<int>({12, 7}));
}

// The codings filter is stored as soon as a colour is given, so that a copy
// of the file taken while the project is open shows the codings of that
// colour. A file whose filter never knew a colour in use shows it; a colour
// the user unticked stays hidden, also in a file that does not say which
// colours its filter knew.
TEST_F(ProjectDocTest, CodingColoursGivenLaterShowThroughTheStoredFilter)
{
    // The settings hold these in decimal: green is 32768, red 255 and blue 16711680.
    constexpr int GREEN = 0x008000, RED = 0x0000FF, BLUE = 0xFF0000;
    const QString FILTER = QStringLiteral("ColorCodingsFilter");
    const QString KNOWN = QStringLiteral("ColorCodingsOffered");
    g_colorCodingsFilter = {GREEN};
    doc->SaveSettings(); // as the project was made
    ASSERT_NE(doc->NewCode(0, QStringLiteral("Red"), RED), 0);
    // SaveSettings was not called after the code was made: NewCode itself has stored the extended
    // filter.
    EXPECT_EQ(ParseSettingsList(Setup(FILTER)), QList<int>({GREEN, RED}));
    // A second code in red adds nothing, as red is already in the filter. Giving this code blue
    // then appends blue, and red stays for the first code.
    const int later = doc->NewCode(0, QStringLiteral("Later"), RED);
    ASSERT_NE(later, 0);
    doc->SetObjectColor(TOPIC_CODEWORDS, later, BLUE);
    EXPECT_EQ(ParseSettingsList(Setup(FILTER)), QList<int>({GREEN, RED, BLUE}));

    // Red and blue are in use by the two codes in every case. In the first, blue is in neither
    // list and is added; in the second, both are known but not in the filter, so they stay hidden;
    // in the third, nothing tells new colours from unticked ones, so the filter is taken as it
    // stands.
    const struct {
        const char *name;
        QString filter, known; // known empty: the file has no such list
        QList<int> shown;
    } files[] = {
        {"blue given after the filter was stored", "32768|255|", "32768|255|", {GREEN, RED, BLUE}},
        {"blue and red unticked", "32768|", "32768|255|16711680|", {GREEN}},
        {"older file", "32768|", "", {GREEN}},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        doc->m_pEngine->SetSetupValue(FILTER, f.filter);
        if (f.known.isEmpty())
            doc->m_pEngine->DeleteSetup(KNOWN);
        else
            doc->m_pEngine->SetSetupValue(KNOWN, f.known);
        Reopen();
        // Emptied so that the result can come only from LoadSettings and not from the case before.
        g_colorCodingsFilter.clear();
        doc->LoadSettings();
        EXPECT_EQ(g_colorCodingsFilter, f.shown);
    }
}

TEST_F(ProjectDocTest, StoredTextsAreReadLikeTheCRuntimeDoes)
{
    // Values as another copy of the program, or a damaged file, may hold them.
    CDataEngine *engine = doc->m_pEngine;
    // A number counts only when a bar closes it, so 65280 is dropped and 255 remains.
    engine->SetSetupValue(QStringLiteral("ColorTextFilter"), QStringLiteral("255|65280"));
    // Text that is no number gives 0, a leading blank is skipped, and the x without a bar is
    // dropped: 0, 5, 8.
    engine->SetSetupValue(QStringLiteral("Codes2Toolbar"), QStringLiteral("a|5| 8|x"));
    // An empty item gives 0, and a number too large for an int is held at the largest one,
    // 2147483647.
    engine->SetSetupValue(QStringLiteral("ColorCodesFilter"), QStringLiteral("-3||99999999999|"));
    engine->SetSetupValue(QStringLiteral("ProjectMemo"), QStringLiteral("42abc"));
    engine->DeleteSetup(QStringLiteral("CharSet"));
    g_charSet = 204; // the previous project's

    doc->LoadSettings();
    EXPECT_EQ(g_colorTextFilter, QList<int>({255}));
    EXPECT_EQ(g_toolbarCodeIds, QList<int>({0, 5, 8}));
    EXPECT_EQ(g_colorCodesFilter, QList<int>({-3, 0, 2147483647}));
    EXPECT_EQ(doc->m_nProjectMemoId, 42);
    // The key is missing, so the value falls back to 0; keeping 204 would carry one project's
    // character set into the next.
    EXPECT_EQ(g_charSet, 0);
}

// A document without an engine can still be saved and loaded. Saving does nothing, while loading
// sets the options, the character set and the lists as for a project that stores none.
TEST_F(ProjectDocTest, WithoutEngineNothingIsWrittenAndListsAreEmptied)
{
    CTalDoc loose;
    loose.m_nProjectMemoId = 9;
    loose.m_options.m_nMinCodes = 5;
    loose.m_options.m_codeIds = {3, 4};
    // The expected options are made from a copy by reading an empty text, so the test does not
    // have to know what each option becomes.
    CProjectOptions fromEmpty(loose.m_options);
    fromEmpty.FromString(QString(), false);
    QString expectedOptions, loadedOptions;
    fromEmpty.ToString(expectedOptions, false);
    g_charSet = 204;
    g_toolbarCodeIds = {3};
    g_colorCodingsFilter = {7};
    loose.SaveSettings(); // nothing to write to
    loose.LoadSettings();
    // Unlike the lists and the character set, the memo id is left as it was.
    EXPECT_EQ(loose.m_nProjectMemoId, 9);
    loose.m_options.ToString(loadedOptions, false);
    EXPECT_EQ(loadedOptions, expectedOptions); // the options are always set
    EXPECT_EQ(g_charSet, 0);
    EXPECT_TRUE(g_toolbarCodeIds.isEmpty());
    EXPECT_TRUE(g_colorCodingsFilter.isEmpty());

    // The second 0xFF is ignored: each colour stands once, in the order it was first added.
    loose.AddColorToCodingsFilter(0xFF);
    loose.AddColorToCodingsFilter(0xAA);
    loose.AddColorToCodingsFilter(0xFF);
    EXPECT_EQ(g_colorCodingsFilter, QList<int>({0xFF, 0xAA}));
}

TEST_F(ProjectDocTest, ClearingForgetsRowsButKeepsTheFileOpen)
{
    AddCode(0);
    AddCode(0);
    // Two rows must be there first, or the count of 0 after clearing would say nothing.
    ASSERT_EQ(doc->m_store.GetRowCount(TOPIC_CODEWORDS), 2);
    doc->ClearProjectData();
    EXPECT_EQ(doc->m_store.GetRowCount(TOPIC_CODEWORDS), 0);
    ASSERT_NE(doc->m_pEngine, nullptr);
    EXPECT_TRUE(doc->m_pEngine->IsOpen());

    // Destroying the document closes the database: the file opens again.
    doc.reset();
    CDataEngine again;
    EXPECT_TRUE(again.OpenDatabase(path));
}

TEST_F(ProjectDocTest, CodeSubtreesAreWalkedDepthFirstAndAnnouncedParentsFirst)
{
    // 1
    // +- 2
    // |  +- 4
    // +- 3
    // 5
    const int c1 = AddCode(0), c2 = AddCode(c1), c3 = AddCode(c1), c4 = AddCode(c2), c5 = AddCode(0);

    // Starts with a foreign entry to show that the walk appends to the list it is given.
    QList<int> codes{99};
    doc->CollectSubcodes(c1, codes);
    EXPECT_EQ(codes, QList<int>({99, c2, c4, c3})); // appended, not cleared
    codes.clear();
    // From 0 the walk takes in the whole tree; each code is followed by all its descendants before
    // its next sibling, so c4 comes before c3.
    doc->CollectSubcodes(0, codes);
    EXPECT_EQ(codes, QList<int>({c1, c2, c4, c3, c5}));
    codes.clear();
    doc->CollectSubcodes(c4, codes);
    EXPECT_TRUE(codes.isEmpty());

    // Records the notices of added objects and their order; the other calls are required by the
    // interface and do nothing here.
    struct Listener : CPaneObserver
    {
        bool ShowsObject(int, int) override { return true; }
        void OnObjectsAdded(int topic, const QList<int> &ids, int parentTopic, int parentId) override
        {
            calls.append({topic, parentTopic, parentId, ids});
        }
        void Reload() override {}
        bool OnObjectInserted(int, int, int, int, int, bool) override { return false; }
        void OnObjectRemoved(int, int) override {}
        void OnObjectChanged(int, int) override {}
        struct Call
        {
            int topic, parentTopic, parentId;
            QList<int> ids;
        };
        QList<Call> calls;
    } listener;
    doc->m_panes.Register(&listener);
    doc->NotifyCodeSubtreeAdded(0);
    // One notice for each parent with its direct children, in the order of the walk. Codes without
    // children get one too, with an empty list, which makes six.
    const QList<std::pair<int, QList<int>>> expected = {
        {0, {c1, c5}}, {c1, {c2, c3}}, {c2, {c4}}, {c4, {}}, {c3, {}}, {c5, {}}};
    // Stops the test on a different count, as the loop below indexes the calls by the expected
    // size.
    ASSERT_EQ(listener.calls.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(listener.calls[i].topic, TOPIC_CODEWORDS);
        // The parent topic is the code root in every notice, also when the parent is itself a
        // code.
        EXPECT_EQ(listener.calls[i].parentTopic, TOPIC_CODE_ROOT);
        EXPECT_EQ(listener.calls[i].parentId, expected[i].first) << i;
        EXPECT_EQ(listener.calls[i].ids, expected[i].second) << i;
    }

    // A damaged file whose parents form a circle does not make the walks loop.
    SetCodeParent(c1, c4);
    codes.clear();
    doc->CollectSubcodes(c2, codes);
    EXPECT_EQ(codes, QList<int>({c4, c1, c3}));
    listener.calls.clear();
    doc->NotifyCodeSubtreeAdded(c2);
    // Four codes can be reached in the circle, c2, c4, c1 and c3, and there are four notices.
    EXPECT_EQ(listener.calls.size(), 4);
}

TEST_F(ProjectDocTest, PaneRowCopiesGoThroughTheStoreAndTheFile)
{
    CodingRow coding;
    coding.textId = 3;
    coding.codeId = 8;
    coding.startChar = 10;
    coding.finishChar = 250;
    coding.startPara = 1;
    coding.finishPara = 4;
    coding.weight = 75;
    // 80 characters go in and 63 come back below: the cell cuts the preview, and this is no error.
    coding.preview = QString(80, QLatin1Char('p')); // longer than the cell
    coding.text = QByteArrayLiteral("{\\rtf1 segment}");
    coding.author = QStringLiteral("J\u00fcrgen");
    coding.comment = QStringLiteral("check");

    MemoRow memo;
    memo.textId = 3;
    memo.pos = 42;
    memo.type = 7;
    memo.title = QStringLiteral("Memo");
    memo.text = QByteArrayLiteral("{\\rtf1 memo}");
    // The length is given because the bytes contain zeros, at the first of which a plain C string
    // would end.
    memo.codewords = QByteArray("\x08\0\0\0\x09\0\0\0", 8);

    LinkRow link;
    link.textId = 3;
    link.startChar = 5;
    link.finishChar = 9;
    link.linkId = -1;
    link.text = QByteArrayLiteral("/data/map.kml");

    // Written through like the document writes them.
    RowCursor row;
    ASSERT_TRUE(doc->m_store.NewRow(TOPIC_CODINGS, row, 0));
    // WriteTo checks which topic the cursor belongs to and refuses another. The same cursor then
    // takes the coding.
    EXPECT_FALSE(memo.WriteTo(row)); // not a memo row
    ASSERT_TRUE(coding.WriteTo(row));
    const int codingId = row.GetKey();
    ASSERT_TRUE(row.WriteRow(true, true));
    ASSERT_TRUE(doc->m_store.NewRow(TOPIC_MEMOS, row, 0));
    ASSERT_TRUE(memo.WriteTo(row));
    const int memoId = row.GetKey();
    ASSERT_TRUE(row.WriteRow(true, true));
    ASSERT_TRUE(doc->m_store.NewRow(TOPIC_LINKS, row, 0));
    ASSERT_TRUE(link.WriteTo(row));
    const int linkId = row.GetKey();
    ASSERT_TRUE(row.WriteRow(true, true));

    // From here on everything is read from the file; only the three keys and the source structures
    // are kept for comparison.
    Reopen();
    CodingRow codingBack;
    EXPECT_FALSE(codingBack.ReadFrom(row)); // an empty cursor gives nothing
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_CODINGS, codingId, row, true));
    ASSERT_TRUE(codingBack.ReadFrom(row));
    EXPECT_EQ(codingBack.id, codingId);
    EXPECT_EQ(codingBack.codeId, 8);
    EXPECT_EQ(codingBack.finishChar, 250);
    EXPECT_EQ(codingBack.finishPara, 4);
    EXPECT_EQ(codingBack.weight, 75);
    EXPECT_EQ(codingBack.preview, QString(63, QLatin1Char('p')));
    EXPECT_EQ(codingBack.text, coding.text);
    EXPECT_EQ(codingBack.author, coding.author);
    EXPECT_EQ(codingBack.comment, coding.comment);
    EXPECT_TRUE(codingBack.date.IsValid());
    // The date was not set by the test but came with the new structure. It may differ by 1.0 /
    // 86400, one second as a fraction of a day.
    EXPECT_NEAR(codingBack.date.m_date, coding.date.m_date, 1.0 / 86400);

    MemoRow memoBack;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_MEMOS, memoId, row, true));
    // Reading checks the topic as writing does: a coding takes nothing from a memo row.
    EXPECT_FALSE(codingBack.ReadFrom(row));
    ASSERT_TRUE(memoBack.ReadFrom(row));
    EXPECT_EQ(memoBack.pos, 42);
    EXPECT_EQ(memoBack.type, 7);
    EXPECT_EQ(memoBack.title, memo.title);
    EXPECT_EQ(memoBack.text, memo.text);
    EXPECT_EQ(memoBack.codewords, memo.codewords);

    LinkRow linkBack;
    ASSERT_TRUE(doc->m_store.ReadRow(TOPIC_LINKS, linkId, row, true));
    ASSERT_TRUE(linkBack.ReadFrom(row));
    EXPECT_EQ(linkBack.id, linkId);
    // A negative number must come back with its sign.
    EXPECT_EQ(linkBack.linkId, -1);
    EXPECT_EQ(linkBack.finishChar, 9);
    EXPECT_EQ(linkBack.text, link.text);
}

} // namespace
