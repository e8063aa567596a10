// Operations of many writes on a disk that fills up in their middle: SQLite
// rolls the transaction back by itself there, and nothing written after that
// may reach the file on its own. The file keeps what it held before, memory
// is the file again, and the user hears of it once.

#include "object_doc_fixture.h"
#include "support/full_disk_vfs.h"

#include "data/coding_snapshot.h"
#include "data/exchange_ui.h"
#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/tal_doc_imports.h"
#include "platform/rich_text_document.h"
#include "platform/sql_database.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <functional>
#include <map>

namespace
{

// Bytes that do not pack, so that the rows fill pages quickly.
QByteArray Noise(QRandomGenerator &random, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &b : bytes)
        b = char('a' + random.bounded(26));
    return bytes;
}

class AssignSameTexts : public CExchangeUi
{
public:
    bool AssignTexts(ExchangeAssignRequest &request) override
    {
        CIdArray texts;
        request.source->ListKeys(TOPIC_TEXTS, texts);
        for (int text : texts)
            if (request.candidates.contains(text))
                request.assignments.append({text, text});
        if (onAssigned)
            onAssigned();
        return true;
    }
    QString ProtocolPath() override { return protocol; }
    void OpenProtocol(const QString &) override {}

    QString protocol;
    std::function<void()> onAssigned;
};

class BulkRollbackTest : public ObjectDocTest
{
protected:
    void SetUp() override
    {
        full_disk::Install();
        ObjectDocTest::SetUp();
        UseUiStrings({{101981, QStringLiteral("REFUSED %s")},
                      {102403, QStringLiteral("NOT WRITTEN %s: %s")}});
        pathB = dir.filePath(QStringLiteral("b.tl3"));
    }
    void TearDown() override
    {
        full_disk::FailOneWriteAfter(-1);
        docB.reset();
        ObjectDocTest::TearDown();
    }

    // 40 texts in a group, code A with 15 codings on each, a memo on each
    // text; every row carries bytes enough that an operation over them fills
    // more pages than the connection keeps in memory.
    void Build(CTopicStore &store, const QString &codeName, int seed)
    {
        QRandomGenerator random(seed);
        auto add = [&](int topic, std::initializer_list<std::pair<int, int>> ints,
                       const QString &name, int nameField, int blobField, int blobSize) {
            RowCursor row;
            EXPECT_TRUE(store.NewRow(topic, row, 0));
            for (const auto &[field, value] : ints)
                row.SetInt(field, value);
            if (nameField >= 0)
                row.SetText(nameField, name);
            // A text's words are rich text, as long as its size says.
            if (blobField >= 0 && topic == TOPIC_TEXTS)
                SetRowBlob(row, blobField, "{\\rtf1\\ansi " + Noise(random, blobSize) + "}");
            else if (blobField >= 0)
                SetRowBlob(row, blobField, Noise(random, blobSize));
            const int key = row.GetKey();
            EXPECT_TRUE(row.WriteRow(blobField >= 0, false));
            return key;
        };
        if (store.GetRowCount(TOPIC_TEXTGROUPS) == 0)
            group = add(TOPIC_TEXTGROUPS, {}, QStringLiteral("G"), GROUP_FIELD_NAME, -1, 0);
        code = add(TOPIC_CODEWORDS, {}, codeName, CODE_FIELD_NAME, -1, 0);
        if (store.GetRowCount(TOPIC_TEXTS) == 0)
            for (int t = 0; t < 40; ++t)
                add(TOPIC_TEXTS, {{TEXT_FIELD_GROUP, group}, {TEXT_FIELD_SIZE, 5000}},
                    QStringLiteral("T%1").arg(t), TEXT_FIELD_NAME, TEXT_FIELD_TEXT, 5000);
        CIdArray texts;
        store.ListKeys(TOPIC_TEXTS, texts);
        RowCursor row;
        for (int text : texts) {
            for (int k = 0; k < 15; ++k)
                add(TOPIC_CODINGS,
                    {{CodingField::TEXT_ID, text}, {CodingField::CODE, code},
                     {CodingField::GROUP, group}, {CodingField::START_CHAR, 100 * k + seed},
                     {CodingField::FINISH_CHAR, 100 * k + seed + 50}},
                    QString(), -1, CodingField::RTF, 400);
            add(TOPIC_MEMOS, {{MEMO_FIELD_TEXT, text}, {MEMO_FIELD_POS, 10 + seed}},
                QStringLiteral("M%1").arg(seed), MEMO_FIELD_TITLE, MEMO_FIELD_RTF, 600);
            ASSERT_TRUE(store.ReadRow(TOPIC_TEXTS, text, row, false));
            row.SetInt(TEXT_FIELD_CODES, row.GetInt(TEXT_FIELD_CODES) + 15);
            row.SetInt(TEXT_FIELD_MEMOS, row.GetInt(TEXT_FIELD_MEMOS) + 1);
            ASSERT_TRUE(row.WriteRow(false, false));
        }
        ASSERT_TRUE(store.ReadRow(TOPIC_CODEWORDS, code, row, false));
        row.SetInt(CODE_FIELD_CODES, int(texts.size()) * 15);
        ASSERT_TRUE(row.WriteRow(false, false));
    }

    // Every table of the file: its row count and a checksum of its rows,
    // read through the document's own connection.
    std::map<QString, QByteArray> FileDigest()
    {
        sqlite3 *db = doc->m_pEngine->GetDatabase()->Handle();
        std::map<QString, QByteArray> digest;
        QStringList tables;
        sqlite3_stmt *list = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name",
                           -1, &list, nullptr);
        while (sqlite3_step(list) == SQLITE_ROW)
            tables << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(list, 0)));
        sqlite3_finalize(list);
        for (const QString &table : std::as_const(tables)) {
            sqlite3_stmt *rows = nullptr;
            const QByteArray sql = "SELECT * FROM [" + table.toUtf8() + "]";
            EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &rows, nullptr), SQLITE_OK);
            QList<QByteArray> lines;
            while (sqlite3_step(rows) == SQLITE_ROW) {
                QByteArray line;
                for (int c = 0; c < sqlite3_column_count(rows); ++c) {
                    line += QByteArray(static_cast<const char *>(sqlite3_column_blob(rows, c)),
                                       sqlite3_column_bytes(rows, c));
                    line += '\x1f';
                }
                lines << line;
            }
            sqlite3_finalize(rows);
            std::sort(lines.begin(), lines.end());
            QCryptographicHash hash(QCryptographicHash::Md5);
            for (const QByteArray &line : std::as_const(lines))
                hash.addData(line);
            digest[table] = QByteArray::number(lines.size()) + ' ' + hash.result().toHex();
        }
        return digest;
    }

    // What memory holds: the keys of the project's topics and the fields
    // that tie the rows together or count them.
    std::string MemoryDigest()
    {
        QStringList out;
        auto topic = [&](int id, std::initializer_list<int> fields) {
            CRowScanner rows(Store(), id, fields);
            QStringList lines;
            for (int r = 0; r < rows.GetRowCount(); ++r) {
                QString line = QString::number(rows.GetKey(r));
                for (int n = 0; n < int(fields.size()); ++n)
                    line += QLatin1Char(',') + QString::number(rows.Get(r, n));
                lines << line;
            }
            lines.sort();
            out << QStringLiteral("%1: %2").arg(id).arg(lines.join(QLatin1Char(' ')));
        };
        topic(TOPIC_TEXTGROUPS, {GROUP_FIELD_MEMO_ID});
        topic(TOPIC_TEXTS, {TEXT_FIELD_GROUP, TEXT_FIELD_CODES, TEXT_FIELD_MEMOS});
        topic(TOPIC_CODEWORDS,
              {CODE_FIELD_PARENT, CODE_FIELD_CODES, CODE_FIELD_MEMO_ID, CODE_FIELD_VARIABLE});
        topic(TOPIC_CODINGS, {CodingField::TEXT_ID, CodingField::CODE, CodingField::START_CHAR,
                              CodingField::GROUP});
        topic(TOPIC_MEMOS, {MEMO_FIELD_TEXT, MEMO_FIELD_CODE, MEMO_FIELD_POS, MEMO_FIELD_GROUP});
        topic(TOPIC_TEXTSETS, {GROUP_FIELD_STATE});
        topic(TOPIC_TEXTLINKS, {SETLINK_FIELD_MEMBER});
        topic(TOPIC_LINKS, {LinkField::TEXT_ID, LinkField::PARTNER});
        CIdArray fields;
        Store().GetUserFieldIds(TOPIC_TEXTS, fields);
        out << QStringLiteral("variables %1").arg(fields.size());
        return out.join(u'\n').toStdString();
    }

    void UseSmallCache()
    {
        // Writes reach the file in the middle of an operation, not only at
        // its commit.
        ASSERT_TRUE(doc->m_pEngine->Execute(QStringLiteral("PRAGMA cache_size=10")));
        doc->SetMessageSink(&sink);
    }

    RecordingSink sink;
    std::unique_ptr<CTalDoc> docB;
    QString pathB;
    int group = 0, code = 0;
};

TEST_F(BulkRollbackTest, AFailedWriteMidwayLeavesFileAndMemoryAsBefore)
{
    Build(Store(), QStringLiteral("A"), 0);
    const int codeA = code;
    const int target = AddCode(0, QStringLiteral("Target"));
    // The codings of the first code came by one action, which can be undone.
    {
        CIdArray made;
        Store().GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, codeA, made);
        ASSERT_FALSE(made.isEmpty());
        for (int id : std::as_const(made))
            SetInt(TOPIC_CODINGS, id, CodingField::ACTION, 5);
    }
    Reopen();

    // The second files: a copy of the project to merge, and a project with a
    // code system and codings of its own for the teamwork and exchange files.
    const QString teamwork = dir.filePath(QStringLiteral("codes.ttr"));
    const QString exchange = dir.filePath(QStringLiteral("codings.tlx"));
    ASSERT_TRUE(QFile::copy(path, pathB));
    {
        const QString other = dir.filePath(QStringLiteral("other.tl3"));
        ASSERT_TRUE(QFile::copy(path, other));
        OpenProjectDocument(docB, other);
        docB->SetMessageSink(&sink);
        Build(docB->m_store, QStringLiteral("B"), 1);
        for (int i = 0; i < 200; ++i) {
            const int c = docB->FindOrCreateCodePath(0, QStringLiteral("T\\c%1").arg(i), true);
            bool created = false;
            ASSERT_NE(docB->GetOrCreateCodeMemo(c, created, QString(1000, QChar(u'a' + i % 26)), true), 0);
        }
        // Values of variables for every text, which the exchange import
        // writes into the project's texts.
        QRandomGenerator random(7);
        CIdArray texts;
        docB->m_store.ListKeys(TOPIC_TEXTS, texts);
        for (int v = 0; v < 10; ++v) {
            FieldDef def(0, QStringLiteral("V%1").arg(v), QString(), FIELD_TYPE_LONGTEXT,
                         FIELD_STATE_VARIABLE | FIELD_STATE_EDITABLE | FIELD_STATE_USER, 0);
            ASSERT_TRUE(docB->m_store.AddField(TOPIC_TEXTS, def));
            RowCursor row;
            FieldCell cell;
            for (int text : std::as_const(texts)) {
                ASSERT_TRUE(docB->m_store.ReadRow(TOPIC_TEXTS, text, row, false));
                ASSERT_TRUE(row.GetField(def.m_id, cell));
                cell.SetText(QString::fromLatin1(Noise(random, 120)));
                ASSERT_TRUE(row.WriteRow(false, true));
            }
        }
        ASSERT_TRUE(docB->ExportTeamworkFile(teamwork));
        ASSERT_TRUE(docB->ExportExchangeFile(exchange, 0, 0));
        docB.reset();
    }
    AssignSameTexts ui;
    ui.protocol = dir.filePath(QStringLiteral("protocol.txt"));

    QString marked;
    for (int t = 0; t < 60; ++t) {
        marked += QStringLiteral("#TEXT N%1\r").arg(t);
        for (int k = 0; k < 10; ++k)
            marked += QStringLiteral("#CODE new\\c%1\r%2\r").arg(k).arg(QString(300, u'x'));
    }
    QString table = QStringLiteral("Textgroup\tTextname");
    for (int c = 0; c < 20; ++c)
        table += QStringLiteral("\tQ%1").arg(c);
    table += QStringLiteral("\r\n");
    for (int r = 0; r < 200; ++r) {
        table += QStringLiteral("H\tR%1").arg(r);
        for (int c = 0; c < 20; ++c)
            table += QLatin1Char('\t') + QString(40, QChar(u'a' + c));
        table += QStringLiteral("\r\n");
    }

    const struct {
        const char *name;
        std::function<bool(const std::function<void()> &fill)> run;
    } cases[] = {
        {"merge",
         [&](auto fill) {
             return doc->MergeProjectFile(pathB, [&] {
                 fill();
                 return false;
             });
         }},
        {"teamwork import",
         [&](auto fill) {
             fill();
             return doc->ImportTeamworkFile(teamwork);
         }},
        {"exchange import",
         [&](auto fill) {
             doc->SetExchangeUi(&ui);
             ui.onAssigned = fill;
             const bool ok = doc->ImportExchangeFile(exchange, 0, 0);
             ui.onAssigned = nullptr;
             return ok;
         }},
        {"structured import",
         [&](auto fill) {
             CRichTextDocument rich;
             rich.SetText(&marked);
             ImportOutcome outcome;
             fill();
             const bool ok = doc->ImportStructuredText(group, false, &rich, &outcome);
             EXPECT_EQ(outcome.codingsMade, 0);
             return ok;
         }},
        {"table import",
         [&](auto fill) {
             fill();
             return doc->ImportTableAsDocuments(table, false);
         }},
        {"paste copies",
         [&](auto fill) {
             doc->m_nClipboardCodeId = codeA;
             doc->m_bCopyCodings = true;
             fill();
             doc->PasteCodings(target);
             return !sink.messages.isEmpty() ? false : true;
         }},
        {"paste moves",
         [&](auto fill) {
             doc->m_nClipboardCodeId = codeA;
             doc->m_bCopyCodings = false;
             fill();
             doc->PasteCodings(target);
             return !sink.messages.isEmpty() ? false : true;
         }},
        {"autocoding",
         [&](auto fill) {
             QList<CodingRow> rows;
             CRowScanner codings(Store(), TOPIC_CODINGS, {CodingField::TEXT_ID, CodingField::START_CHAR});
             for (int r = 0; r < codings.GetRowCount(); ++r) {
                 CodingRow row;
                 row.textId = codings.Get(r, 0);
                 row.startChar = codings.Get(r, 1) + 3;
                 row.finishChar = row.startChar + 20;
                 row.text = QByteArray(300, 'r');
                 rows << row;
             }
             bool rerun = false;
             fill();
             EXPECT_EQ(doc->AutoCodePassages(rows, target, 50, rerun), 0);
             return sink.messages.isEmpty();
         }},
        {"undoing a coding action",
         [&](auto fill) {
             fill();
             return doc->UndoCodingAction(0);
         }},
        {"new default weight",
         [&](auto fill) {
             doc->m_options.m_nDefaultWeight = 0;
             fill();
             const bool changed = doc->SetDefaultWeight(77);
             EXPECT_EQ(doc->m_options.m_nDefaultWeight, changed ? 77 : 0);
             return changed;
         }},
        {"deleting a code with its codings",
         [&](auto fill) {
             fill();
             return doc->DeleteObject(TOPIC_CODEWORDS, codeA);
         }},
        {"deleting a group with its texts",
         [&](auto fill) {
             fill();
             return doc->DeleteObject(TOPIC_TEXTGROUPS, group);
         }},
    };
    // The disk fills at the operation's first write, and again later in it,
    // after parts of it may have reached the file.
    for (const int writesBefore : {0, 3, 6}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", failing after " << writesBefore);
            UseSmallCache();
            const auto fileBefore = FileDigest();
            const std::string memoryBefore = MemoryDigest();
            sink.messages.clear();
            const bool ok = c.run([writesBefore] { full_disk::FailOneWriteAfter(writesBefore); });
            // The refused write came: the counter ran out.
            EXPECT_EQ(full_disk::g_writesBeforeFailure, -1);
            full_disk::FailOneWriteAfter(-1);
            EXPECT_FALSE(ok);
            EXPECT_EQ(sink.messages.size(), 1) << sink.messages.join(u'\n').toStdString();
            // The reason is the refused write, not the rollback it caused.
            EXPECT_TRUE(
                sink.messages.value(0).endsWith(QStringLiteral("\n\ndatabase or disk is full")))
                << sink.messages.value(0).toStdString();
            EXPECT_TRUE(FileDigest() == fileBefore);
            EXPECT_EQ(MemoryDigest(), memoryBefore);
            Reopen();
            EXPECT_TRUE(FileDigest() == fileBefore);
            EXPECT_EQ(MemoryDigest(), memoryBefore);
        }
    }
}

TEST_F(BulkRollbackTest, AnExportThatFailsMidwayLeavesNoFileAndTheProjectAsBefore)
{
    Build(Store(), QStringLiteral("A"), 0);
    Reopen();
    doc->SetMessageSink(&sink);
    const auto before = FileDigest();
    const QString exchange = dir.filePath(QStringLiteral("out.tlx"));
    // The exchange file's own connection keeps the default cache; the failure
    // comes with its first write.
    full_disk::FailOneWriteAfter(40);
    EXPECT_FALSE(doc->ExportExchangeFile(exchange, 0, 0));
    full_disk::FailOneWriteAfter(-1);
    EXPECT_EQ(sink.messages.size(), 1);
    EXPECT_FALSE(QFile::exists(exchange));
    EXPECT_TRUE(FileDigest() == before);
}

// A coding that takes the place of the one around it (kept for the undo), a
// link that answers a waiting one, a memo at a place of a text, a new code
// with its memo, a code's variable made or removed and a text moved to another
// group are each one write, counters, partner, memo, the variable's values and
// the group its codings and memos name included:
// on a disk that refuses any one of their writes, the file holds all of it or
// nothing of it.
TEST_F(BulkRollbackTest, AMarkMadeOnItsOwnIsWrittenWholeOrNotAtAll)
{
    const int group = AddGroup(QStringLiteral("G"));
    const int otherGroup = AddGroup(QStringLiteral("H"));
    const int text = AddText(group, QStringLiteral("T"));
    const int other = AddCode(0, QStringLiteral("Other"));
    const int coded = AddCode(0, QStringLiteral("Coded"));
    {
        CodingRow around;
        around.textId = text;
        around.codeId = coded;
        around.finishChar = 40;
        int action = 0;
        doc->InsertCoding(around, action);
        // A later action of another code, so that the one replaced is kept.
        CodingRow elsewhere = around;
        elsewhere.codeId = other;
        action = 0;
        doc->InsertCoding(elsewhere, action);
    }
    LinkRow waiting;
    waiting.textId = text;
    waiting.finishChar = 5;
    ASSERT_TRUE(doc->AddLink(waiting));
    Reopen();
    doc->SetMessageSink(&sink);

    const auto toggleVariable = [&] {
        RowCursor row;
        ASSERT_TRUE(Store().ReadRow(TOPIC_CODEWORDS, coded, row, false));
        if (row.GetInt(CODE_FIELD_VARIABLE) == 0)
            doc->CreateCodeVariable(coded);
        else
            doc->DeleteCodeVariable(coded);
    };
    const struct {
        const char *name;
        std::function<void()> make;
    } cases[] = {
        {"coding",
         [&] {
             CodingRow inside;
             inside.textId = text;
             inside.codeId = coded;
             inside.startChar = 10;
             inside.finishChar = 20;
             int action = 0;
             doc->InsertCoding(inside, action);
         }},
        {"link",
         [&] {
             LinkRow link;
             link.textId = text;
             link.startChar = 30;
             link.finishChar = 35;
             doc->AddLink(link);
         }},
        {"memo", [&] { doc->NewTextMemo(text, 12, 1); }},
        {"code with its memo",
         [&] { doc->NewCodeWithMemo(0, QStringLiteral("New"), 0, QStringLiteral("Why")); }},
        {"variable of a code made", toggleVariable},
        {"variable of a code removed", toggleVariable},
        {"text moved to another group",
         [&] {
             // Dragged there in the document tree.
             ObjectInfoRequest move;
             move.topic = TOPIC_TEXTS;
             move.id = text;
             move.bits = OIR_PARENT;
             move.parentTopic = TOPIC_TEXTGROUPS;
             move.read = false;
             RowCursor row;
             ASSERT_TRUE(Store().ReadRow(TOPIC_TEXTS, text, row, false));
             move.parentId = row.GetInt(TEXT_FIELD_GROUP) == group ? otherGroup : group;
             doc->AnswerRequest(move);
         }},
    };
    const auto kept = [this] { return FileDigest()[QStringLiteral("sys_ReplacedCodings")]; };
    const QString saved = dir.filePath(QStringLiteral("saved.tl3"));
    // The project as it was before the operation, from the copy kept then.
    const auto takeBack = [&] {
        doc.reset();
        ASSERT_TRUE(QFile::remove(path));
        QFile::remove(path + QStringLiteral("-wal"));
        ASSERT_TRUE(QFile::copy(saved, path));
        Open();
        doc->SetMessageSink(&sink);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = MemoryDigest();
        const QByteArray keptBefore = kept();
        // What it comes to on a disk with room.
        doc.reset();
        QFile::remove(saved);
        ASSERT_TRUE(QFile::copy(path, saved));
        Open();
        c.make();
        const std::string after = MemoryDigest();
        const QByteArray keptAfter = kept();
        ASSERT_NO_FATAL_FAILURE(takeBack());
        ASSERT_EQ(MemoryDigest(), before);
        ASSERT_NE(after, before);
        for (int writes = 0;; ++writes) {
            SCOPED_TRACE(writes);
            ASSERT_LT(writes, 200);
            full_disk::FailOneWriteAfter(writes);
            c.make();
            const bool refused = full_disk::g_writesBeforeFailure < 0;
            full_disk::FailOneWriteAfter(-1);
            const std::string memory = MemoryDigest();
            Reopen();
            doc->SetMessageSink(&sink);
            EXPECT_EQ(MemoryDigest(), memory) << "memory is not the file";
            // A refused write that was no part of it (the log's write-back)
            // may leave all of it written.
            if (memory == after) {
                EXPECT_EQ(kept(), keptAfter);
                if (!refused)
                    break;
                ASSERT_NO_FATAL_FAILURE(takeBack());
                continue;
            }
            ASSERT_EQ(memory, before) << "half of it written";
            EXPECT_EQ(kept(), keptBefore);
        }
    }
}

} // namespace
