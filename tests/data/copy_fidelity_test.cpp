// What copies between projects carry over unchanged: the stored bytes of
// rich texts and code lists, the place of the codes they make in the code
// tree's order, and names that hold pattern characters.

#include "object_doc_fixture.h"

#include "data/field_def.h"
#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/tal_doc_imports.h"
#include "platform/rich_text_document.h"
#include "platform/sql_database.h"

#include <QFile>
#include <QtEndian>

#include <sqlite3.h>

namespace
{

// Each test builds a small project through the fixture, copies its file to a second path, brings
// data back in by merge, import or paste, and then checks what the project holds. Reopening before
// the checks makes them see what was written to the file rather than what the document had in
// memory. Byte comparisons go through Stored, which asks SQLite directly, while order and names
// are read through the store. The shared sink collects the document's messages, so a failed merge
// or import can print them.
class CopyFidelityTest : public ObjectDocTest
{
protected:
    void SetUp() override
    {
        ObjectDocTest::SetUp();
        doc->SetMessageSink(&sink);
        // Only the path is set here; no file stands there until a test copies the project to it.
        pathB = dir.filePath(QStringLiteral("b.tl3"));
    }

    // The stored bytes of one column of every row, in key order.
    QList<QByteArray> Stored(const char *table, const char *column)
    {
        // The row classes are passed by, so a packed value comes back packed and two copies can be
        // compared byte for byte.
        sqlite3 *db = doc->m_pEngine->GetDatabase()->Handle();
        sqlite3_stmt *stmt = nullptr;
        const QByteArray sql =
            QByteArray("SELECT [") + column + "] FROM [" + table + "] ORDER BY [ID]";
        // If the statement does not compile, stmt stays null, the loop ends at once and the list
        // is empty, so the callers' checks on the number of rows fail too.
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr), SQLITE_OK);
        QList<QByteArray> values;
        // SQLite's blob pointer holds only until the next step or the finalize, so each value is
        // copied into its own QByteArray.
        while (sqlite3_step(stmt) == SQLITE_ROW)
            values << QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, 0)),
                                 sqlite3_column_bytes(stmt, 0));
        sqlite3_finalize(stmt);
        return values;
    }

    RecordingSink sink;
    QString pathB;
};

TEST_F(CopyFidelityTest, MergesAndPastesStoreRichTextsAndCodeListsAsTheyWere)
{
    const int group = AddGroup(QStringLiteral("G"));
    const int text = AddText(group, QStringLiteral("T"));
    SetTextWords(text, QStringLiteral("Some words for the memo to stand in."));
    const int code = AddCode(0, QStringLiteral("C"));
    const int coding = AddCoding(text, code);
    // Long enough to be stored packed.
    const QByteArray rtf = "{\\rtf1\\ansi " + QByteArray(200, 'w') + "}";
    QByteArray codes;
    // The list is 20 little-endian 32-bit ids, all of the same code, which makes 80 bytes.
    for (int i = 0; i < 20; ++i) {
        char id[4];
        qToLittleEndian<qint32>(code, id);
        codes.append(id, 4);
    }
    {
        // The cursor lives in its own block so that it is gone before Reopen.
        RowCursor row;
        ASSERT_TRUE(Store().ReadRow(TOPIC_CODINGS, coding, row, true));
        SetRowBlob(row, CodingField::RTF, rtf);
        ASSERT_TRUE(row.WriteRow(true, false));
        ASSERT_TRUE(Store().NewRow(TOPIC_MEMOS, row, 0));
        row.SetInt(MEMO_FIELD_TEXT, text);
        row.SetInt(MEMO_FIELD_POS, 3);
        SetRowBlob(row, MEMO_FIELD_RTF, rtf);
        SetRowBlob(row, MEMO_FIELD_CODE_LIST, codes);
        ASSERT_TRUE(row.WriteRow(true, false));
    }
    Reopen();
    doc->SetMessageSink(&sink);
    const QByteArray storedRtf = Stored("Codings", "Text").value(0);
    const QByteArray storedCodes = Stored("Memos", "Codewords").value(0);
    // Without this check the test could pass on a value stored plain and would show nothing about
    // packed ones.
    ASSERT_NE(storedRtf, rtf); // packed

    // Two merges: the second copies copies.
    for (int pass = 0; pass < 2; ++pass) {
        // QFile::copy does not overwrite, so the second pass needs the first pass's file out of
        // the way.
        QFile::remove(pathB);
        ASSERT_TRUE(QFile::copy(path, pathB));
        ASSERT_TRUE(doc->MergeProjectFile(pathB, [] { return false; }))
            << sink.messages.join(u'\n').toStdString();
        Reopen();
        doc->SetMessageSink(&sink);
    }
    // These two members stand in for a copy command: they name the code to copy from and ask for
    // its codings.
    doc->m_nClipboardCodeId = code;
    doc->m_bCopyCodings = true;
    doc->PasteCodings(AddCode(0, QStringLiteral("Pasted")));
    Reopen();
    const QList<QByteArray> rtfs = Stored("Codings", "Text");
    // One coding becomes two with the first merge and four with the second, and the paste adds a
    // copy of each of the four. The memo is doubled by the merges alone, hence four lists below.
    ASSERT_EQ(rtfs.size(), 4 + 4);
    for (const QByteArray &bytes : rtfs)
        EXPECT_EQ(bytes, storedRtf);
    const QList<QByteArray> lists = Stored("Memos", "Codewords");
    ASSERT_EQ(lists.size(), 4);
    for (const QByteArray &bytes : lists)
        EXPECT_EQ(bytes, storedCodes);
}

TEST_F(CopyFidelityTest, NewCodesKeepTheirPlaceInTheCodeTreeAfterReopening)
{
    // Two codes placed by the user (stored order 1 and 2), and a subcode.
    const int first = AddCode(0, QStringLiteral("First"));
    const int second = AddCode(0, QStringLiteral("Second"));
    const int sub = AddCode(second, QStringLiteral("Sub"));
    SetInt(TOPIC_CODEWORDS, first, CODE_FIELD_INDEX, 1);
    SetInt(TOPIC_CODEWORDS, second, CODE_FIELD_INDEX, 2);
    SetInt(TOPIC_CODEWORDS, sub, CODE_FIELD_INDEX, 3);
    const int group = AddGroup(QStringLiteral("G"));
    Reopen();
    doc->SetMessageSink(&sink);
    // Copied before any new code is made, so the other project knows only First, Second and Sub.
    ASSERT_TRUE(QFile::copy(path, pathB));

    // The codes under a parent in the order a loaded project shows them.
    auto children = [&](int parent) {
        CIdArray keys;
        Store().ListKeys(TOPIC_CODEWORDS, keys);
        QStringList names;
        for (int key : keys)
            if (Int(TOPIC_CODEWORDS, key, CODE_FIELD_PARENT) == parent)
                names << Text(TOPIC_CODEWORDS, key, CODE_FIELD_NAME);
        return names.join(u',');
    };

    // Several new codes, an import, a teamwork file.
    ASSERT_NE(doc->FindOrCreateCodePath(0, QStringLiteral("Listed"), true), 0);
    // The backslash separates the levels of the path: the new code goes under the existing Second.
    ASSERT_NE(doc->FindOrCreateCodePath(0, QStringLiteral("Second\\Listed sub"), true), 0);
    {
        CRichTextDocument rich;
        QString marked = QStringLiteral("#TEXT N\r#CODE Imported\rpart");
        rich.SetText(&marked);
        ASSERT_TRUE(doc->ImportStructuredText(group, false, &rich));
    }
    {
        std::unique_ptr<CTalDoc> other;
        OpenProjectDocument(other, pathB);
        ASSERT_NE(other->FindOrCreateCodePath(0, QStringLiteral("From teamwork"), true), 0);
        const QString teamwork = dir.filePath(QStringLiteral("codes.ttr"));
        ASSERT_TRUE(other->ExportTeamworkFile(teamwork));
        // The other project is closed before its exported file is imported.
        other.reset();
        ASSERT_TRUE(doc->ImportTeamworkFile(teamwork)) << sink.messages.join(u'\n').toStdString();
    }
    // New codes are expected after the placed ones, in the order they were made, and those the
    // teamwork file shares with this project appear once.
    const QString shown = QStringLiteral("First,Second,Listed,Imported,From teamwork");
    Reopen();
    EXPECT_EQ(children(0), shown);
    EXPECT_EQ(children(second), QStringLiteral("Sub,Listed sub"));
}

// In Qt, "%2" in a string is a place for arg() to fill. Building the new name as "%1(%2)" with one
// arg() after another would first give "Rate %2(%2)" and then "Rate 1(1)", losing part of the
// name.
TEST_F(CopyFidelityTest, AVariableRenamedOnMergeKeepsPatternCharactersOfItsName)
{
    FieldDef text(0, QStringLiteral("Rate %2"), QString(), FIELD_TYPE_TEXT,
                  FIELD_STATE_USER | FIELD_STATE_VISIBLE, 0);
    ASSERT_TRUE(Store().AddField(TOPIC_TEXTS, text));
    AddText(0, QStringLiteral("T"));
    Reopen();
    ASSERT_TRUE(QFile::copy(path, pathB));
    {
        std::unique_ptr<CTalDoc> other;
        OpenProjectDocument(other, pathB);
        FieldDef def;
        ASSERT_TRUE(other->m_store.FindFieldByName(TOPIC_TEXTS, QStringLiteral("Rate %2"), def));
        // Deleting the text variable and adding a number of the same name gives the two files a
        // clash of types, which makes the merge rename the incoming one.
        ASSERT_TRUE(other->m_store.DeleteField(TOPIC_TEXTS, def.m_id));
        FieldDef number(0, QStringLiteral("Rate %2"), QString(), FIELD_TYPE_INT,
                        FIELD_STATE_USER | FIELD_STATE_VISIBLE, 0);
        ASSERT_TRUE(other->m_store.AddField(TOPIC_TEXTS, number));
    }
    doc->SetMessageSink(&sink);
    ASSERT_TRUE(doc->MergeProjectFile(pathB, [] { return false; }));
    FieldDef renamed;
    EXPECT_TRUE(Store().FindFieldByName(TOPIC_TEXTS, QStringLiteral("Rate %2(1)"), renamed));
}

} // namespace
