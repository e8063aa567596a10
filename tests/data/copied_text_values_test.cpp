// What merges, exchange files and teamwork files make of the stored texts
// they meet: a project never opened by this program arrives as its first
// opening corrects it, and a text whose stored form cannot be read is
// neither copied nor written into.

#include "object_doc_fixture.h"

#include "common/project_generator.h"
#include "data/exchange_ui.h"
#include "data/object_rows.h"
#include "data/packed_blob.h"
#include "data/plain_text_cache.h"
#include "data/row_cursor.h"
#include "platform/sql_database.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <algorithm>

namespace
{

QByteArray Md5(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
}

// Assigns every text of an exchange file to the project text of its name
// and places the codings of changed texts too.
class AssignByName : public CExchangeUi
{
public:
    bool AssignTexts(ExchangeAssignRequest &request) override
    {
        CIdArray sources;
        request.source->ListKeys(TOPIC_TEXTS, sources);
        for (int s : sources) {
            for (int c : request.candidates)
                if (request.source->GetRowText(TOPIC_TEXTS, s, false) ==
                    request.project->GetRowText(TOPIC_TEXTS, c, false))
                    request.assignments.append({s, c});
            request.placeChanged.insert(s);
        }
        request.flags.protocol = false;
        return true;
    }
    QString ProtocolPath() override { return QString(); }
    void OpenProtocol(const QString &) override {}
};

class CopiedTextValuesTest : public ObjectDocTest
{
protected:
    void SetUp() override
    {
        ObjectDocTest::SetUp();
        UseUiStrings({{1042, QStringLiteral("Text")},
                      {57669, QStringLiteral("Text group")},
                      {57670, QStringLiteral("Text")},
                      {57675, QStringLiteral("Code")},
                      {57835, QStringLiteral("Group")},
                      {57836, QStringLiteral("Name")}});
        doc->SetMessageSink(&sink);
        pathB = dir.filePath(QStringLiteral("b.tl3"));
    }

    // One line per text of `texts` (in name order), each followed by a line
    // per memo and per coding of it: what a text's positions and paragraphs
    // are, without the ids a copy changes.
    QStringList Describe(CTalDoc &of, const QList<int> &texts)
    {
        CTopicStore &store = of.m_store;
        QList<std::pair<QString, int>> named;
        for (int id : texts)
            named.append({store.GetRowText(TOPIC_TEXTS, id, false), id});
        std::sort(named.begin(), named.end());
        QStringList lines;
        RowCursor row;
        for (const auto &[name, id] : std::as_const(named)) {
            if (!store.ReadRow(TOPIC_TEXTS, id, row, false))
                continue;
            lines << QStringLiteral("%1 size %2").arg(name).arg(row.GetInt(TEXT_FIELD_SIZE));
            QStringList inner;
            CIdArray ids;
            store.GetKeysByLink(TOPIC_MEMOS, TOPIC_TEXTS, id, ids);
            for (int memo : std::as_const(ids))
                if (store.ReadRow(TOPIC_MEMOS, memo, row, false))
                    inner << QStringLiteral("  memo %1 at %2 paragraph %3")
                                 .arg(row.GetText(MEMO_FIELD_TITLE))
                                 .arg(row.GetInt(MEMO_FIELD_POS))
                                 .arg(row.GetInt(MEMO_FIELD_PARAGRAPH));
            ids.clear();
            store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, id, ids);
            for (int coding : std::as_const(ids))
                if (store.ReadRow(TOPIC_CODINGS, coding, row, false))
                    inner << QStringLiteral("  coding %1 at %2-%3 paragraphs %4-%5")
                                 .arg(store.GetRowText(TOPIC_CODEWORDS,
                                                       row.GetInt(CodingField::CODE), true))
                                 .arg(row.GetInt(CodingField::START_CHAR))
                                 .arg(row.GetInt(CodingField::FINISH_CHAR))
                                 .arg(row.GetInt(CodingField::START_PARA))
                                 .arg(row.GetInt(CodingField::FINISH_PARA));
            inner.sort();
            lines << inner;
        }
        return lines;
    }

    static QList<int> Texts(CTalDoc &of)
    {
        CIdArray ids;
        of.m_store.ListKeys(TOPIC_TEXTS, ids);
        return ids;
    }

    // A text of these words with its measured size.
    int AddWordedText(int group, const QString &name, const QByteArray &words)
    {
        const QByteArray rtf = "{\\rtf1\\ansi " + words + "}";
        const int id = AddText(group, name);
        RowCursor row;
        EXPECT_TRUE(Store().ReadRow(TOPIC_TEXTS, id, row, true));
        SetRowBlob(row, TEXT_FIELD_TEXT, rtf);
        row.SetInt(TEXT_FIELD_SIZE, int(CPlainTextCache::MakeEntry(rtf)->text.size()));
        EXPECT_TRUE(row.WriteRow(true, false));
        return id;
    }

    int AddCodingAt(int text, int code, int start, int finish)
    {
        const int id = AddCoding(text, code);
        SetInt(TOPIC_CODINGS, id, CodingField::START_CHAR, start);
        SetInt(TOPIC_CODINGS, id, CodingField::FINISH_CHAR, finish);
        SetInt(TOPIC_CODINGS, id, CodingField::START_PARA, 1);
        SetInt(TOPIC_CODINGS, id, CodingField::FINISH_PARA, 1);
        return id;
    }

    int AddMemoAt(int text, int pos, const QString &title)
    {
        return AddRow(TOPIC_MEMOS, {{MEMO_FIELD_TEXT, text}, {MEMO_FIELD_POS, pos}},
                      {{MEMO_FIELD_TITLE, title}});
    }

    // In the project file at `file`: group G with the texts "Whole" and
    // "Damaged" of the same words, each coded with C at 6-11, with a memo at
    // 3 and a value of the variable "age"; "Damaged" in set S and with a
    // memo of its own.
    void BuildAt(const QString &file)
    {
        pane.reset();
        ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, file));
        doc->m_store.SetUserName(QStringLiteral("Ada"));
        doc->SetMessageSink(&sink);
        FieldDef age(0, QStringLiteral("age"), QString(), FIELD_TYPE_INT,
                     FIELD_STATE_USER | FIELD_STATE_VISIBLE, 0);
        ASSERT_TRUE(Store().AddField(TOPIC_TEXTS, age));
        const int group = AddGroup(QStringLiteral("G"));
        const int code = AddCode(0, QStringLiteral("C"));
        const QByteArray words = "Quite a few words of an interview, long enough to be packed "
                                 "when stored, and to be cut somewhere in their middle.";
        for (const QString &name : {QStringLiteral("Whole"), QStringLiteral("Damaged")}) {
            const int text = AddWordedText(group, name, words);
            AddCodingAt(text, code, 6, 11);
            AddMemoAt(text, 3, name + QStringLiteral(" memo"));
            SetInt(TOPIC_TEXTS, text, age.m_id, 42);
            if (name == QLatin1String("Damaged")) {
                const int set =
                    AddRow(TOPIC_TEXTSETS, {}, {{GROUP_FIELD_NAME, QStringLiteral("S")}});
                AddRow(TOPIC_TEXTLINKS, {{SETLINK_FIELD_SET, set}, {SETLINK_FIELD_MEMBER, text}});
                const int own = AddMemoAt(text, -1, QStringLiteral("Own"));
                SetInt(TOPIC_TEXTS, text, TEXT_FIELD_MEMO_ID, own);
            }
        }
        doc.reset();
    }

    // The stored value and size of the text of that name in a closed file.
    struct Stored {
        QByteArray value;
        bool null = true;
        qint64 size = 0;
    };
    static Stored StoredText(const QString &file, const QString &name)
    {
        Stored stored;
        CDataEngine engine;
        EXPECT_TRUE(engine.OpenDatabase(file));
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(engine.GetDatabase()->Handle(),
                           "SELECT [Text],[Size] FROM [Texts] WHERE [Name]=?1", -1, &stmt, nullptr);
        const QByteArray utf8 = name.toUtf8();
        sqlite3_bind_text(stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            stored.null = sqlite3_column_type(stmt, 0) == SQLITE_NULL;
            stored.value = QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, 0)),
                                      sqlite3_column_bytes(stmt, 0));
            stored.size = sqlite3_column_int64(stmt, 1);
        }
        sqlite3_finalize(stmt);
        return stored;
    }

    // Gives the text of that name in a closed file the value and size.
    static void Damage(const QString &file, const QString &name, const QByteArray &value, bool null,
                       qint64 size)
    {
        CDataEngine engine;
        ASSERT_TRUE(engine.OpenDatabase(file));
        sqlite3_stmt *stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(engine.GetDatabase()->Handle(),
                                     "UPDATE [Texts] SET [Text]=?1,[Size]=?2 WHERE [Name]=?3", -1,
                                     &stmt, nullptr),
                  SQLITE_OK);
        if (null)
            sqlite3_bind_null(stmt, 1);
        else
            sqlite3_bind_blob(stmt, 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 2, size);
        const QByteArray utf8 = name.toUtf8();
        sqlite3_bind_text(stmt, 3, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
        EXPECT_EQ(sqlite3_changes(engine.GetDatabase()->Handle()), 1);
    }

    // The damaged forms of a stored text the copies meet, made of the sound
    // value of the text "Whole" of the file.
    struct Damaged {
        const char *name;
        QByteArray value;
        bool null;
        qint64 size;
        // Damage too where an exchange file carries it (its texts carry no
        // words as a rule); a size the check of a second file takes (one no
        // text can have has the whole file refused).
        bool inExchangeFile = true;
        bool sizeTaken = true;
        // Whole words under a wrong size: the text reads (an opening sets
        // the size its words give), and a merge takes it with that size.
        bool whole = false;
        // Read whole where nothing hangs on it (its words end short of
        // nothing): a receiving copy without codings or memos.
        bool wholeBare = false;
    };
    static QList<Damaged> DamagedForms(const QString &file)
    {
        const Stored stored = StoredText(file, QStringLiteral("Whole"));
        QByteArray whole = stored.value;
        EXPECT_TRUE(UnpackBlob(whole));
        whole.chop(1); // the zero unpacking adds
        QByteArray packed = whole;
        PackBlob(packed);
        EXPECT_TRUE(IsPackedBlob(packed.constData(), packed.size()));
        // Cut inside its first words and closed again: its words end before
        // the codings do.
        const qsizetype words = whole.indexOf("Quite a few");
        EXPECT_GT(words, 0);
        return {
            {"rich text cut short", whole.left(whole.size() * 3 / 4), false, stored.size},
            {"cut short and closed", whole.left(words + 8) + '}', false, stored.size, true, true,
             false, true},
            {"packed data cut short", packed.left(packed.size() / 2), false, stored.size},
            {"a size far beyond its words", whole, false, qint64(64) << 20, true, true, true},
            {"no words, with a size", QByteArray(), true, 20096, false},
            {"a size beyond any text", whole, false, qint64(1) << 40, false, false, true},
        };
    }

    // The texts of a project file of that name, and their codings and memos.
    int CountNamed(const QString &name)
    {
        int n = 0;
        for (int id : Texts(*doc))
            n += Store().GetRowText(TOPIC_TEXTS, id, false) == name;
        return n;
    }
    int LinkedTo(int topic, int text)
    {
        CIdArray ids;
        Store().GetKeysByLink(topic, TOPIC_TEXTS, text, ids);
        return int(ids.size());
    }
    int Named(const QString &name)
    {
        for (int id : Texts(*doc))
            if (Store().GetRowText(TOPIC_TEXTS, id, false) == name)
                return id;
        return 0;
    }

    RecordingSink sink;
    QString pathB;
};

// A generated project opened once, and its twin that nothing opened merged
// into it: each merged text holds what its opened twin holds, the size the
// program measures, memos on the paragraph of their place, codings with
// their paragraphs; the twin's file itself stays as it was.
TEST_F(CopiedTextValuesTest, AProjectNeverOpenedIsMergedAsItsFirstOpeningCorrectsIt)
{
    ProjectGeneratorOptions options;
    options.texts = 3;
    options.codes = 6;
    options.codings = 60;
    options.memos = 15;
    options.textBytes = 4000;
    options.variables = 1;
    options.seed = 7;
    const QString generated = dir.filePath(QStringLiteral("generated.tl3"));
    QString error;
    ASSERT_TRUE(GenerateProject(generated, options, &error)) << qPrintable(error);
    ASSERT_TRUE(QFile::copy(generated, pathB));
    const QByteArray twin = Md5(pathB);

    pane.reset();
    ASSERT_NO_FATAL_FAILURE(OpenProjectAsTheProgram(doc, generated, &sink));
    const QList<int> own = Texts(*doc);
    const QStringList opened = Describe(*doc, own);
    // The file was written by another program: its opening corrects it.
    ASSERT_NE(opened.filter(QStringLiteral("memo")).size(), 0);

    sink.messages.clear();
    ASSERT_TRUE(doc->MergeProjectFile(pathB, [] { return false; }))
        << sink.messages.join(u'\n').toStdString();
    QList<int> merged = Texts(*doc);
    merged.erase(
        std::remove_if(merged.begin(), merged.end(), [&](int id) { return own.contains(id); }),
        merged.end());
    ASSERT_EQ(merged.size(), own.size());
    EXPECT_EQ(Describe(*doc, merged).join(u'\n'), opened.join(u'\n'));
    EXPECT_EQ(Md5(pathB), twin);

    // As stored.
    ASSERT_NO_FATAL_FAILURE(OpenProjectAsTheProgram(doc, generated, &sink));
    EXPECT_EQ(Describe(*doc, merged).join(u'\n'), opened.join(u'\n'));
}

// A text whose stored form cannot be read, in the project merged in: it
// stays out with its codings, memos, variables and set place, and the
// message names it and the file. In the open project: the merge puts
// nothing into it, and its stored bytes stay as they were.
TEST_F(CopiedTextValuesTest, AMergeTakesNothingOfATextItCannotReadAndPutsNothingIntoOne)
{
    UseUiStrings({{57835, QStringLiteral("Group")},
                  {57836, QStringLiteral("Name")},
                  {102401, QStringLiteral("DAMAGED %s (%s)")},
                  {181500, QStringLiteral("TEXT %s OF SIZE %s")},
                  {183500, QStringLiteral("LEFT OUT %s OF %s")},
                  {183501, QStringLiteral("LEFT OUT OF %s:")}});
    const QString clean = dir.filePath(QStringLiteral("clean.tl3"));
    ASSERT_NO_FATAL_FAILURE(BuildAt(clean));
    int n = 0;
    for (const Damaged &form : DamagedForms(clean)) {
        SCOPED_TRACE(form.name);
        const QString a = dir.filePath(QStringLiteral("a%1.tl3").arg(n));
        const QString b = dir.filePath(QStringLiteral("b%1.tl3").arg(n++));
        ASSERT_TRUE(QFile::copy(clean, a));
        ASSERT_TRUE(QFile::copy(clean, b));
        Damage(b, QStringLiteral("Damaged"), form.value, form.null, form.size);

        // Merged in.
        ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, a));
        doc->SetMessageSink(&sink);
        sink.messages.clear();
        EXPECT_EQ(doc->MergeProjectFile(b, [] { return false; }), form.sizeTaken);
        if (form.whole && form.sizeTaken) {
            EXPECT_EQ(sink.messages, QStringList());
            ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, a));
            EXPECT_EQ(CountNamed(QStringLiteral("Damaged")), 2);
            EXPECT_EQ(Count(TOPIC_CODINGS), 4);
            doc.reset();
            const Stored merged = StoredText(a, QStringLiteral("Damaged"));
            EXPECT_EQ(merged.size, StoredText(clean, QStringLiteral("Damaged")).size);
            continue;
        }
        ASSERT_EQ(sink.messages.size(), 1) << sink.messages.join(u'\n').toStdString();
        EXPECT_EQ(sink.messages[0].toStdString(),
                  (form.sizeTaken ? QStringLiteral("LEFT OUT Damaged OF %1")
                                  : QStringLiteral("DAMAGED %1 (TEXT Damaged OF SIZE 1099511627776)"))
                      .arg(QDir::toNativeSeparators(b))
                      .toStdString());
        ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, a));
        EXPECT_EQ(CountNamed(QStringLiteral("Whole")), form.sizeTaken ? 2 : 1);
        EXPECT_EQ(CountNamed(QStringLiteral("Damaged")), 1);
        EXPECT_EQ(Count(TOPIC_CODINGS), form.sizeTaken ? 3 : 2);
        // The texts' memos and the own memo.
        EXPECT_EQ(Count(TOPIC_MEMOS), form.sizeTaken ? 4 : 3);
        EXPECT_EQ(Count(TOPIC_TEXTLINKS), 1); // a merged set has no member

        // The other way: the open project's text is the damaged one.
        doc.reset();
        Damage(a, QStringLiteral("Damaged"), form.value, form.null, form.size);
        const Stored before = StoredText(a, QStringLiteral("Damaged"));
        ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, a));
        doc->SetMessageSink(&sink);
        const int damaged = Named(QStringLiteral("Damaged"));
        ASSERT_TRUE(doc->MergeProjectFile(clean, [] { return false; }))
            << sink.messages.join(u'\n').toStdString();
        ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, a));
        EXPECT_EQ(LinkedTo(TOPIC_CODINGS, damaged), 1);
        EXPECT_EQ(LinkedTo(TOPIC_MEMOS, damaged), 2);
        doc.reset();
        const Stored after = StoredText(a, QStringLiteral("Damaged"));
        EXPECT_EQ(after.value, before.value);
        if (form.sizeTaken) // one beyond an int is not kept as such by any write
            EXPECT_EQ(after.size, before.size);
    }
}

// Exchange files and a text whose stored form cannot be read: an import
// puts nothing into it (not even where the user places the codings of
// changed texts) and takes nothing of one the file carries damaged, naming
// each; an export writes what the file may carry of it (no words, a size a
// text can have), and names what it leaves out. Teamwork files pass it by
// both ways.
TEST_F(CopiedTextValuesTest, ExchangeAndTeamworkFilesPassATextTheyCannotReadBy)
{
    UseUiStrings({{57835, QStringLiteral("Group")},
                  {57836, QStringLiteral("Name")},
                  {181300, QStringLiteral("TEXT LEFT OUT %s")},
                  {183500, QStringLiteral("LEFT OUT %s OF %s")},
                  {183507, QStringLiteral("NOT WRITTEN INTO %s:")},
                  {183516, QStringLiteral("TEXT %s OF SIZE %s")}});
    AssignByName ui;
    const QString clean = dir.filePath(QStringLiteral("clean.tl3"));
    ASSERT_NO_FATAL_FAILURE(BuildAt(clean));
    // The receiving copy: the same texts, nothing coded, no memos.
    const QString bare = dir.filePath(QStringLiteral("bare.tl3"));
    ASSERT_TRUE(QFile::copy(clean, bare));
    {
        CDataEngine engine;
        ASSERT_TRUE(engine.OpenDatabase(bare));
        ASSERT_TRUE(engine.Execute(QStringLiteral("DELETE FROM [Codings]; DELETE FROM [Memos]; "
                                                  "UPDATE [Texts] SET [MemoID]=0,[Codes]=0;")));
    }
    int n = 0;
    for (const Damaged &form : DamagedForms(clean)) {
        SCOPED_TRACE(form.name);
        const QString exchange = dir.filePath(QStringLiteral("t%1.tlx").arg(n));
        const QString a = dir.filePath(QStringLiteral("a%1.tl3").arg(n));
        const QString b = dir.filePath(QStringLiteral("b%1.tl3").arg(n++));
        ASSERT_TRUE(QFile::copy(clean, a));
        ASSERT_TRUE(QFile::copy(bare, b));

        // Into a damaged receiving text.
        ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, a));
        doc->SetMessageSink(&sink);
        ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0));
        doc.reset();
        Damage(b, QStringLiteral("Damaged"), form.value, form.null, form.size);
        const Stored before = StoredText(b, QStringLiteral("Damaged"));
        ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, b));
        doc->SetMessageSink(&sink);
        doc->SetExchangeUi(&ui);
        sink.messages.clear();
        ASSERT_TRUE(doc->ImportExchangeFile(exchange, 0, 0));
        const bool reads = form.whole || form.wholeBare;
        EXPECT_EQ(sink.messages.contains(QStringLiteral("TEXT LEFT OUT Damaged")), !reads)
            << sink.messages.join(u'\n').toStdString();
        ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, b));
        EXPECT_EQ(LinkedTo(TOPIC_CODINGS, Named(QStringLiteral("Whole"))), 1);
        EXPECT_EQ(LinkedTo(TOPIC_CODINGS, Named(QStringLiteral("Damaged"))), reads ? 1 : 0);
        EXPECT_EQ(LinkedTo(TOPIC_MEMOS, Named(QStringLiteral("Damaged"))), reads ? 2 : 0);
        doc.reset();
        EXPECT_EQ(StoredText(b, QStringLiteral("Damaged")).value, before.value);

        // Carried damaged in the file (which holds no words of its texts as
        // a rule).
        const QString c = dir.filePath(QStringLiteral("c%1.tl3").arg(n));
        if (form.inExchangeFile) {
            ASSERT_TRUE(QFile::copy(bare, c));
            Damage(exchange, QStringLiteral("Damaged"), form.value, form.null, form.size);
            ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, c));
            doc->SetMessageSink(&sink);
            doc->SetExchangeUi(&ui);
            sink.messages.clear();
            ASSERT_TRUE(doc->ImportExchangeFile(exchange, 0, 0));
            EXPECT_EQ(sink.messages.contains(QStringLiteral("LEFT OUT Damaged OF ") +
                                             QDir::toNativeSeparators(exchange)),
                      !form.whole)
                << sink.messages.join(u'\n').toStdString();
            EXPECT_EQ(LinkedTo(TOPIC_CODINGS, Named(QStringLiteral("Whole"))), 1);
            EXPECT_EQ(LinkedTo(TOPIC_CODINGS, Named(QStringLiteral("Damaged"))),
                      form.whole ? 1 : 0);
        }

        // Out of a damaged text.
        doc.reset();
        Damage(a, QStringLiteral("Damaged"), form.value, form.null, form.size);
        ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, a));
        doc->SetMessageSink(&sink);
        sink.messages.clear();
        QFile::remove(exchange);
        ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0));
        // The file carries no words: the codings of a text whose words this
        // copy lost go to a copy that has them, unless the size would have
        // the file refused.
        EXPECT_EQ(sink.messages,
                  form.sizeTaken ? QStringList()
                                  : QStringList{QStringLiteral("NOT WRITTEN INTO %1:\n\n"
                                                               "TEXT Damaged OF SIZE 1099511627776")
                                                    .arg(QDir::toNativeSeparators(exchange))});
        const QString d = dir.filePath(QStringLiteral("d%1.tl3").arg(n));
        ASSERT_TRUE(QFile::copy(bare, d));
        ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, d));
        doc->SetMessageSink(&sink);
        doc->SetExchangeUi(&ui);
        sink.messages.clear();
        ASSERT_TRUE(doc->ImportExchangeFile(exchange, 0, 0))
            << sink.messages.join(u'\n').toStdString();
        EXPECT_EQ(LinkedTo(TOPIC_CODINGS, Named(QStringLiteral("Whole"))), 1);
        EXPECT_EQ(LinkedTo(TOPIC_CODINGS, Named(QStringLiteral("Damaged"))),
                  form.sizeTaken ? 1 : 0);

        // A teamwork file out of and into a project with a damaged text.
        ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, a));
        doc->SetMessageSink(&sink);
        const QString teamwork = dir.filePath(QStringLiteral("codes.ttr"));
        QFile::remove(teamwork);
        ASSERT_TRUE(doc->ExportTeamworkFile(teamwork));
        ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(doc, b));
        doc->SetMessageSink(&sink);
        ASSERT_TRUE(doc->ImportTeamworkFile(teamwork));
        doc.reset();
        EXPECT_EQ(StoredText(b, QStringLiteral("Damaged")).value, before.value);
    }
}

} // namespace
