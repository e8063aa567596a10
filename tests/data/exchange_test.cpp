// Exchange files between two copies of a project: what is written, what is
// read back into which text, the protocol, and refusals that change nothing.

#include "object_doc_fixture.h"
#include "support/full_disk_vfs.h"
#include "support/killed_writer.h"
#include "support/legacy_archive_writer.h"
#include "support/locale_scope.h"

#include "data/coding_fields.h"
#include "data/exchange_ui.h"
#include "data/field_requests.h"
#include "data/object_color.h"
#include "data/project_settings.h"
#include "data/id_map.h"
#include "data/object_rows.h"
#include "data/packed_blob.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "platform/rich_text_document.h"
#include "platform/sql_database.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <tuple>

#include <unistd.h>

namespace
{

QByteArray Md5(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
}

QByteArray CodeList(std::initializer_list<int> ids)
{
    QByteArray bytes;
    for (int id : ids) {
        char buffer[4];
        qToLittleEndian<qint32>(id, buffer);
        bytes.append(buffer, 4);
    }
    return bytes;
}

QList<int> KeysOf(CTopicStore *store)
{
    CIdArray keys;
    store->ListKeys(TOPIC_TEXTS, keys);
    return keys;
}

// Answers the assignment dialog from a script and keeps what it was asked.
class FakeExchangeUi : public CExchangeUi
{
public:
    bool AssignTexts(ExchangeAssignRequest &request) override
    {
        ++asked;
        candidates = request.candidates;
        sourceProject = request.sourceProject;
        if (!answer)
            return false;
        return answer(request);
    }
    QString ProtocolPath() override { return protocolPath; }
    void OpenProtocol(const QString &path) override { opened << path; }

    std::function<bool(ExchangeAssignRequest &)> answer;
    QString protocolPath;
    QStringList opened;
    QList<int> candidates;
    QString sourceProject;
    int asked = 0;
};

class ExchangeTest : public ObjectDocTest
{
protected:
    void SetUp() override
    {
        full_disk::Install();
        ObjectDocTest::SetUp();
        UseUiStrings({{661, QStringLiteral("Codings")},
                      {662, QStringLiteral("Variables added")},
                      {663, QStringLiteral("Variables")},
                      {664, QStringLiteral("Memos")},
                      {1040, QStringLiteral("Source")},
                      {1043, QStringLiteral("Codes")},
                      {57734, QStringLiteral("Texts")},
                      {57833, QStringLiteral("Paragraphs")},
                      {102400, QStringLiteral("NOT EXCHANGE %s")},
                      {102401, QStringLiteral("DAMAGED %s (%s)")},
                      {102402, QStringLiteral("OWN FILE %s")},
                      {102403, QStringLiteral("NOT WRITTEN %s: %s")},
                      {102405, QStringLiteral("UNREADABLE %s: %s")},
                      {101951, QStringLiteral("NOT A PROJECT %s")},
                      {101953, QStringLiteral("CANNOT OPEN %s")},
                      {101981, QStringLiteral("REFUSED %s")},
                      {102422, QStringLiteral("EXCHANGE FILE %s NOT READ")},
                      {102423, QStringLiteral("TEAMWORK FILE %s NOT READ")},
                      {102424, QStringLiteral("PROJECT %s NOT READ FOR THE MERGE")},
                      {102425, QStringLiteral("DAMAGED FILE (%s)")},
                      {140804, QStringLiteral("NOT PLACED %d/%d")},
                      {140805, QStringLiteral("PLACED AS CONFIRMED %d/%d")}});
        doc->SetMessageSink(&sink);
        exchange = dir.filePath(QStringLiteral("t.tlx"));
        pathB = dir.filePath(QStringLiteral("b.tl3"));
        ui.protocolPath = dir.filePath(QStringLiteral("Protocol.txt"));
    }

    void TearDown() override
    {
        docB.reset();
        ObjectDocTest::TearDown();
    }

    // By default a variable of a column of its own, as older versions made
    // them; `state` gives one as the program makes it now.
    int AddVariable(CTopicStore &store, const QString &name, int type,
                    int state = FIELD_STATE_USER | FIELD_STATE_VISIBLE)
    {
        FieldDef def(0, name, QString(), type, state, 0);
        EXPECT_TRUE(store.AddField(TOPIC_TEXTS, def));
        return def.m_id;
    }

    static void SetValue(CTopicStore &store, int text, int field, const QString &value)
    {
        RowCursor row;
        ASSERT_TRUE(store.ReadRow(TOPIC_TEXTS, text, row, false));
        FieldCell cell;
        ASSERT_TRUE(row.GetField(field, cell));
        ASSERT_TRUE(cell.SetFromText(value));
        ASSERT_TRUE(row.WriteRow(false, true));
    }

    static QString Value(CTopicStore &store, int text, const QString &fieldName)
    {
        FieldDef def;
        if (!store.FindFieldByName(TOPIC_TEXTS, fieldName, def))
            return QStringLiteral("<no field>");
        RowCursor row;
        if (!store.ReadRow(TOPIC_TEXTS, text, row, false))
            return QStringLiteral("<no text>");
        FieldCell cell;
        row.GetField(def.m_id, cell);
        return cell.GetValueText();
    }

    int AddCodingAt(CTopicStore &store, int text, int code, int start, int finish, int weight)
    {
        RowCursor row;
        EXPECT_TRUE(store.NewRow(TOPIC_CODINGS, row, 0));
        const int id = row.GetKey();
        CodingRow coding;
        coding.ReadFrom(row);
        coding.textId = text;
        coding.codeId = code;
        coding.startChar = start;
        coding.finishChar = finish;
        coding.startPara = 1;
        coding.finishPara = 2;
        coding.weight = weight;
        coding.text = QByteArray("{\\rtf1 seg}");
        coding.groupId = 77; // an id of this store only
        coding.WriteTo(row);
        EXPECT_TRUE(row.WriteRow(true, false));
        return id;
    }

    int AddMemo(CTopicStore &store, int text, int code, int pos, const QString &title,
                const QByteArray &codes)
    {
        RowCursor row;
        EXPECT_TRUE(store.NewRow(TOPIC_MEMOS, row, 0));
        const int id = row.GetKey();
        MemoRow memo;
        memo.ReadFrom(row);
        memo.textId = text;
        memo.codeId = code;
        memo.pos = pos;
        memo.title = title;
        memo.groupId = 55;
        memo.setId = 66;
        memo.text = QByteArray("{\\rtf1 memo}");
        memo.codewords = codes;
        memo.WriteTo(row);
        EXPECT_TRUE(row.WriteRow(true, false));
        return id;
    }

    // Project A (the fixture's): group G, text T with variable age 42, code
    // P\C coded 5-10 (weight 30) with a code memo, a text memo listing C,
    // and text U without codings.
    void BuildA()
    {
        group = AddGroup(QStringLiteral("G"));
        text = AddText(group, QStringLiteral("T"));
        other = AddText(group, QStringLiteral("U"));
        parentCode = AddCode(0, QStringLiteral("P"));
        code = AddCode(parentCode, QStringLiteral("C"));
        unused = AddCode(0, QStringLiteral("Unused"));
        age = AddVariable(Store(), QStringLiteral("age"), FIELD_TYPE_INT);
        SetValue(Store(), text, age, QStringLiteral("42"));
        AddCodingAt(Store(), text, code, 5, 10, 30);
        SetInt(TOPIC_CODEWORDS, code, CODE_FIELD_CODES, 1);
        SetInt(TOPIC_TEXTS, text, TEXT_FIELD_CODES, 1);
        codeMemo = AddMemo(Store(), 0, code, 0, QStringLiteral("About C"), {});
        SetInt(TOPIC_CODEWORDS, code, CODE_FIELD_MEMO_ID, codeMemo);
        textMemo = AddMemo(Store(), text, 0, 3, QStringLiteral("Note"), CodeList({code}));
    }

    // Project B: the same group and texts by name, nothing coded.
    void BuildB()
    {
        ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(docB, pathB));
        docB->m_store.SetUserName(QStringLiteral("Bob"));
        docB->SetMessageSink(&sinkB);
        docB->SetExchangeUi(&ui);
        auto add = [&](int topic, std::initializer_list<std::pair<int, int>> ints,
                       const QString &name, int nameField) {
            RowCursor row;
            EXPECT_TRUE(docB->m_store.NewRow(topic, row, 0));
            const int key = row.GetKey();
            for (const auto &[f, v] : ints)
                row.SetInt(f, v);
            row.SetText(nameField, name);
            EXPECT_TRUE(row.WriteRow(false, false));
            return key;
        };
        groupB = add(TOPIC_TEXTGROUPS, {}, QStringLiteral("G"), GROUP_FIELD_NAME);
        textB = add(TOPIC_TEXTS, {{TEXT_FIELD_GROUP, groupB}}, QStringLiteral("T"), TEXT_FIELD_NAME);
        otherB = add(TOPIC_TEXTS, {{TEXT_FIELD_GROUP, groupB}}, QStringLiteral("U"), TEXT_FIELD_NAME);
    }

    // Every source text goes to the project text of the same name.
    void AssignByName()
    {
        ui.answer = [this](ExchangeAssignRequest &request) {
            CIdArray sources;
            request.source->ListKeys(TOPIC_TEXTS, sources);
            for (int s : sources)
                for (int c : request.candidates)
                    if (request.source->GetRowText(TOPIC_TEXTS, s, false) ==
                        request.project->GetRowText(TOPIC_TEXTS, c, false))
                        request.assignments.append({s, c});
            request.flags = flags;
            return true;
        };
    }

    void ReopenB()
    {
        docB.reset();
        ASSERT_NO_FATAL_FAILURE(OpenProjectDocument(docB, pathB));
        docB->SetMessageSink(&sinkB);
        docB->SetExchangeUi(&ui);
    }

    int CountB(int topic) { return docB->m_store.GetRowCount(topic); }
    int IntB(int topic, int id, int field)
    {
        RowCursor row;
        return docB->m_store.ReadRow(topic, id, row, false) ? row.GetInt(field) : -1;
    }
    QList<int> KeysB(int topic)
    {
        CIdArray keys;
        docB->m_store.ListKeys(topic, keys);
        return keys;
    }
    int CodeB(const QString &path)
    {
        return docB->FindOrCreateCodePath(0, path, false);
    }
    QString Protocol()
    {
        QFile file(ui.protocolPath);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("<none>");
        const QByteArray bytes = file.readAll();
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()),
                                  bytes.size() / 2);
    }

    RecordingSink sink;
    RecordingSink sinkB;
    FakeExchangeUi ui;
    ExchangeFlags flags;
    std::unique_ptr<CTalDoc> docB;
    QString exchange, pathB;
    int group = 0, text = 0, other = 0, parentCode = 0, code = 0, unused = 0, age = 0;
    int codeMemo = 0, textMemo = 0;
    int groupB = 0, textB = 0, otherB = 0;
};

TEST_F(ExchangeTest, ATextsCodingsMemosAndVariablesArriveInTheAssignedText)
{
    BuildA();
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 2, text)) << sink.messages.join(u'\n').toStdString();
    {
        CDataEngine file(QString::fromLatin1(DATA_ROLE_EXCHANGE));
        ASSERT_TRUE(file.OpenDatabase(exchange));
        QString value;
        EXPECT_TRUE(file.GetSetupValue(QStringLiteral("SourceProject"), value));
        EXPECT_EQ(value, path);
        EXPECT_TRUE(file.GetSetupValue(QStringLiteral("SourceText"), value));
        EXPECT_EQ(value, QStringLiteral("T"));
        EXPECT_FALSE(file.GetSetupValue(QStringLiteral("SourceTextgroup"), value) && !value.isEmpty());
    }
    BuildB();
    AssignByName();
    const QByteArray before = Md5(exchange);
    ASSERT_TRUE(docB->ImportExchangeFile(exchange, 0, 0)) << sinkB.messages.join(u'\n').toStdString();
    EXPECT_EQ(Md5(exchange), before);
    EXPECT_EQ(ui.sourceProject, path);
    EXPECT_EQ(ui.candidates, (QList<int>{textB, otherB}));

    // The coded code with its parent; the unused code stays behind.
    const int c = CodeB(QStringLiteral("P\\C"));
    ASSERT_NE(c, 0);
    EXPECT_EQ(CodeB(QStringLiteral("Unused")), 0);
    const QList<int> codings = KeysB(TOPIC_CODINGS);
    ASSERT_EQ(codings.size(), 1);
    RowCursor row;
    ASSERT_TRUE(docB->m_store.ReadRow(TOPIC_CODINGS, codings[0], row, true));
    CodingRow coding;
    coding.ReadFrom(row);
    EXPECT_EQ(coding.textId, textB);
    EXPECT_EQ(coding.codeId, c);
    EXPECT_EQ(coding.startChar, 5);
    EXPECT_EQ(coding.finishChar, 10);
    EXPECT_EQ(coding.weight, 30);
    EXPECT_EQ(coding.groupId, groupB); // the target text's group, not the other store's
    EXPECT_EQ(coding.text, QByteArray("{\\rtf1 seg}"));
    // Counters recounted from the rows.
    EXPECT_EQ(IntB(TOPIC_CODEWORDS, c, CODE_FIELD_CODES), 1);
    EXPECT_EQ(IntB(TOPIC_TEXTS, textB, TEXT_FIELD_CODES), 1);
    EXPECT_EQ(IntB(TOPIC_TEXTS, textB, TEXT_FIELD_MEMOS), 1);

    // The text memo with its code list mapped and the target text's group,
    // the code memo on the code; no group or set of the other store.
    QList<int> memos = KeysB(TOPIC_MEMOS);
    ASSERT_EQ(memos.size(), 2);
    int textMemoB = 0, codeMemoB = 0;
    for (int m : memos) {
        MemoRow memo;
        docB->m_store.ReadRow(TOPIC_MEMOS, m, row, true);
        memo.ReadFrom(row);
        EXPECT_EQ(memo.setId, 0);
        if (memo.codeId == c) {
            codeMemoB = m;
            EXPECT_EQ(memo.groupId, 0);
        }
        if (memo.textId == textB) {
            textMemoB = m;
            EXPECT_EQ(memo.groupId, groupB);
            EXPECT_EQ(memo.GetCode(0), c);
            EXPECT_EQ(memo.pos, 3);
        }
    }
    EXPECT_NE(textMemoB, 0);
    ASSERT_NE(codeMemoB, 0);
    EXPECT_EQ(IntB(TOPIC_CODEWORDS, c, CODE_FIELD_MEMO_ID), codeMemoB);

    EXPECT_EQ(Value(docB->m_store, textB, QStringLiteral("age")), QStringLiteral("42"));

    // The protocol after its date line, byte for byte.
    const QString protocol = Protocol();
    const QString expected = QStringLiteral(
        "\r\nCodes:\r\n\tP\r\n\tP\\C\r\n"
        "\r\nCodes (Memos):\r\n\tAbout C (Source: P\\C)\r\n"
        "\r\nVariables added:\r\n\tage\r\n"
        "\r\nTexts:\r\n"
        "\tG\\T\r\n\tVariables:\r\n\t\tage\r\n\tMemos:\r\n\t\tNote:\r\n"
        "\tCodings:\r\n\t\tP\\C (Paragraphs: 1-2)\r\n\r\n");
    EXPECT_EQ(protocol.mid(protocol.indexOf(QStringLiteral("\r\n")) + 2).toStdString(),
              expected.toStdString());
    EXPECT_EQ(ui.opened, QStringList{ui.protocolPath});

    // Kept in the file.
    docB.reset();
    OpenProjectDocument(docB, pathB);
    EXPECT_EQ(CountB(TOPIC_CODINGS), 1);
    EXPECT_EQ(Value(docB->m_store, textB, QStringLiteral("age")), QStringLiteral("42"));
}

// Codings carry positions only: on a text whose size is not the exported
// one's they would mark other words, so they wait for the user's word.
TEST_F(ExchangeTest, CodingsOfATextOfAnotherSizeComeOnlyWhenConfirmed)
{
    BuildA();
    SetInt(TOPIC_TEXTS, text, TEXT_FIELD_SIZE, 100);
    SetInt(TOPIC_TEXTS, other, TEXT_FIELD_SIZE, 50);
    AddCodingAt(Store(), other, code, 1, 4, 10);
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0));
    BuildB();
    {
        RowCursor row;
        ASSERT_TRUE(docB->m_store.ReadRow(TOPIC_TEXTS, textB, row, false));
        row.SetInt(TEXT_FIELD_SIZE, 120); // edited since the export
        ASSERT_TRUE(row.WriteRow(false, false));
        ASSERT_TRUE(docB->m_store.ReadRow(TOPIC_TEXTS, otherB, row, false));
        row.SetInt(TEXT_FIELD_SIZE, 50);
        ASSERT_TRUE(row.WriteRow(false, false));
    }
    AssignByName();
    auto memosOfT = [&] {
        int count = 0;
        for (int id : KeysB(TOPIC_MEMOS))
            count += IntB(TOPIC_MEMOS, id, MEMO_FIELD_TEXT) == textB;
        return count;
    };
    const int ownMemos = memosOfT();
    ASSERT_TRUE(docB->ImportExchangeFile(exchange, 0, 0)) << sinkB.messages.join(u'\n').toStdString();
    QList<int> codedTexts;
    for (int id : KeysB(TOPIC_CODINGS))
        codedTexts << IntB(TOPIC_CODINGS, id, CodingField::TEXT_ID);
    EXPECT_EQ(codedTexts, QList<int>{otherB}); // the same-size text as before
    EXPECT_EQ(IntB(TOPIC_TEXTS, textB, TEXT_FIELD_CODES), 0);
    // What carries no position still comes; the text's memos, anchored at a
    // character like codings, wait too.
    EXPECT_EQ(Value(docB->m_store, textB, QStringLiteral("age")), QStringLiteral("42"));
    EXPECT_EQ(memosOfT(), ownMemos);
    QString protocol = Protocol();
    EXPECT_TRUE(protocol.contains(QStringLiteral("\tG\\T\r\n")));
    EXPECT_TRUE(protocol.contains(QStringLiteral("\t\tNOT PLACED 100/120\r\n")))
        << protocol.toStdString();
    EXPECT_EQ(protocol.count(QStringLiteral("NOT PLACED")), 1);

    // Confirmed in the dialog: the codings come.
    auto assignByName = ui.answer;
    ui.answer = [&assignByName](ExchangeAssignRequest &request) {
        if (!assignByName(request))
            return false;
        for (const auto &pair : std::as_const(request.assignments))
            if (request.source->GetRowText(TOPIC_TEXTS, pair.first, false) == QStringLiteral("T"))
                request.placeChanged.insert(pair.first);
        return true;
    };
    // A text set holds T: its entry shows T's count of codings, the final one.
    RowCursor link;
    ASSERT_TRUE(docB->m_store.NewRow(TOPIC_TEXTLINKS, link, 0));
    const int entry = link.GetKey();
    link.SetInt(SETLINK_FIELD_MEMBER, textB);
    ASSERT_TRUE(link.WriteRow(false, false));
    struct EntryPane : CPaneObserver {
        std::function<void()> seen;
        int entry = 0;
        bool ShowsObject(int, int) override { return true; }
        void OnObjectsAdded(int, const QList<int> &, int, int) override {}
        void Reload() override {}
        bool OnObjectInserted(int, int, int, int, int, bool) override { return true; }
        void OnObjectRemoved(int, int) override {}
        void OnObjectChanged(int topic, int id) override
        {
            if (topic == TOPIC_TEXTLINKS && id == entry)
                seen();
        }
    } entryPane;
    QList<int> shownCounts;
    entryPane.entry = entry;
    entryPane.seen = [&] { shownCounts << IntB(TOPIC_TEXTS, textB, TEXT_FIELD_CODES); };
    docB->m_panes.Register(&entryPane);
    ASSERT_TRUE(docB->ImportExchangeFile(exchange, 0, 0));
    docB->m_panes.Unregister(&entryPane);
    ASSERT_FALSE(shownCounts.isEmpty());
    EXPECT_EQ(shownCounts.last(), 1);
    EXPECT_EQ(IntB(TOPIC_TEXTS, textB, TEXT_FIELD_CODES), 1);
    EXPECT_EQ(CountB(TOPIC_CODINGS), 2);
    EXPECT_EQ(memosOfT(), ownMemos + 1);
    protocol = Protocol();
    EXPECT_TRUE(protocol.contains(QStringLiteral("\t\tPLACED AS CONFIRMED 100/120\r\n")))
        << protocol.toStdString();
    // The variable holds the imported value since the first import: the
    // protocol does not name it again.
    EXPECT_TRUE(protocol.contains(QStringLiteral("\tVariables:\r\n"))) << protocol.toStdString();
    EXPECT_FALSE(protocol.contains(QStringLiteral("\t\tage\r\n"))) << protocol.toStdString();
}

// Codes that an import brings in with colours new to the project join the
// codings filter, or their codings would not show; a colour the user took
// out of the filter before stays out.
TEST_F(ExchangeTest, NewCodeColoursJoinTheCodingsFilter)
{
    BuildA();
    SetInt(TOPIC_CODEWORDS, code, CODE_FIELD_TYPE, 0x123456);
    SetInt(TOPIC_CODEWORDS, parentCode, CODE_FIELD_TYPE, 0x00AA00);
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0));
    BuildB();
    RowCursor own;
    ASSERT_TRUE(docB->m_store.NewRow(TOPIC_CODEWORDS, own, 0));
    own.SetText(CODE_FIELD_NAME, QStringLiteral("Own"));
    own.SetInt(CODE_FIELD_TYPE, 0x00AA00);
    ASSERT_TRUE(own.WriteRow(false, false));
    g_colorCodingsFilter.clear(); // the user hid the codings of every colour in use
    const QSet<int> before = docB->CodeColorsInUse();
    AssignByName();
    ASSERT_TRUE(docB->ImportExchangeFile(exchange, 0, 0));
    const QSet<int> filter(g_colorCodingsFilter.cbegin(), g_colorCodingsFilter.cend());
    EXPECT_TRUE(filter.contains(int(ColorFromStored(0x123456))));
    EXPECT_EQ(filter, docB->CodeColorsInUse() - before);
    EXPECT_FALSE(filter.intersects(before));
}

TEST_F(ExchangeTest, ImportingTwiceDoublesNothingAndFlagsChooseWhatComes)
{
    BuildA();
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 1, group));
    BuildB();
    AssignByName();
    ASSERT_TRUE(docB->ImportExchangeFile(exchange, 1, groupB));
    ASSERT_TRUE(docB->ImportExchangeFile(exchange, 1, groupB));
    EXPECT_EQ(CountB(TOPIC_CODINGS), 1);
    EXPECT_EQ(CountB(TOPIC_MEMOS), 2); // same position and title: not copied again
    EXPECT_EQ(IntB(TOPIC_TEXTS, textB, TEXT_FIELD_CODES), 1);
    EXPECT_EQ(IntB(TOPIC_CODEWORDS, CodeB(QStringLiteral("P\\C")), CODE_FIELD_CODES), 1);

    // Variables only, into a fresh project: no codes, the value arrives.
    QFile::remove(ui.protocolPath);
    docB.reset();
    QFile::remove(pathB);
    BuildB();
    flags = ExchangeFlags{true, false, false, false};
    AssignByName();
    ASSERT_TRUE(docB->ImportExchangeFile(exchange, 0, 0));
    EXPECT_EQ(CountB(TOPIC_CODEWORDS), 0);
    EXPECT_EQ(CountB(TOPIC_CODINGS), 0);
    EXPECT_EQ(CountB(TOPIC_MEMOS), 0);
    EXPECT_EQ(Value(docB->m_store, textB, QStringLiteral("age")), QStringLiteral("42"));
    EXPECT_FALSE(QFile::exists(ui.protocolPath));
    EXPECT_FALSE(docB->m_options.m_bExchangeCodings); // the choice is kept
}

// The protocol is dated as the user writes dates (German here), whatever
// language the interface speaks (English here).
TEST_F(ExchangeTest, TheProtocolIsDatedInTheUsersOwnLocale)
{
    BuildA();
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 2, text));
    BuildB();
    AssignByName();
    const QLocale interface;
    const CLocaleScope locales({"de_DE.UTF-8"});
    if (locales.Missing() != nullptr)
        GTEST_SKIP() << locales.Missing() << " is not installed";
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const bool imported = docB->ImportExchangeFile(exchange, 0, 0);
    QLocale::setDefault(interface);
    ASSERT_TRUE(imported);
    const QString dated = Protocol().section(QStringLiteral("\r\n"), 0, 0);
    const QRegularExpression german(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$"));
    EXPECT_TRUE(german.match(dated).hasMatch()) << dated.toStdString();
}

// A project's own file read into a copy of it brings nothing new: a coding
// nested in another of its code, and two codings of one range, all stay as
// they were, whatever their row order.
TEST_F(ExchangeTest, AProjectsOwnFileReadIntoItsCopyKeepsNestedAndTwinCodings)
{
    BuildA();
    AddCodingAt(Store(), text, code, 20, 30, 10); // inside the next one, and first
    AddCodingAt(Store(), text, code, 15, 40, 20);
    AddCodingAt(Store(), text, code, 15, 40, 50); // its twin, another weight
    AddCodingAt(Store(), text, code, 22, 25, 0);  // inside the inner one
    AddCodingAt(Store(), text, code, 35, 60, 0);  // only overlapping
    AddCodingAt(Store(), other, code, 15, 40, 0); // the outer range in another text
    AddCodingAt(Store(), other, code, 1, 100, 0);
    ASSERT_TRUE(doc->RecountTextAndCodeCounters());
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0));
    doc.reset();
    ASSERT_TRUE(QFile::copy(path, pathB));

    using Coding = std::tuple<int, int, int, int, int>; // text, code, start, finish, weight
    const auto codingsOf = [](CTopicStore &store) {
        CIdArray ids;
        store.ListKeys(TOPIC_CODINGS, ids);
        QList<Coding> list;
        RowCursor row;
        for (int id : ids)
            if (store.ReadRow(TOPIC_CODINGS, id, row, false))
                list << Coding{row.GetInt(CodingField::TEXT_ID), row.GetInt(CodingField::CODE),
                               row.GetInt(CodingField::START_CHAR),
                               row.GetInt(CodingField::FINISH_CHAR),
                               row.GetInt(CodingField::WEIGHT)};
        std::sort(list.begin(), list.end());
        return list;
    };
    ASSERT_NO_FATAL_FAILURE(ReopenB());
    const QList<Coding> before = codingsOf(docB->m_store);
    ASSERT_EQ(before.size(), 8);
    AssignByName();
    ASSERT_TRUE(docB->ImportExchangeFile(exchange, 0, 0)) << sinkB.messages.join(u'\n').toStdString();
    ASSERT_NO_FATAL_FAILURE(ReopenB());
    EXPECT_EQ(codingsOf(docB->m_store), before);
    EXPECT_EQ(IntB(TOPIC_TEXTS, text, TEXT_FIELD_CODES), 6);
    EXPECT_EQ(IntB(TOPIC_CODEWORDS, code, CODE_FIELD_CODES), 8);
}

// An import takes a text's codings of one code as one set: those of the same
// range pair off first, and only what is left on either side may replace the
// other's nested or surrounding coding. Nothing the file brings deletes what
// it also brings.
TEST_F(ExchangeTest, EveryCodingTheFileCarriesIsThereAfterTheImport)
{
    BuildA();
    BuildB();
    AssignByName();
    using Coding = std::tuple<int, int, int>; // start, finish, weight
    const struct {
        const char *name;
        QList<Coding> file, project, after;
    } cases[] = {
        {"a copy lacking the inner codings",
         {{10, 50, 0}, {20, 30, 0}, {35, 45, 0}, {22, 25, 0}},
         {{10, 50, 0}},
         {{10, 50, 0}, {20, 30, 0}, {22, 25, 0}, {35, 45, 0}}},
        {"twins into an uncoded text", {{10, 50, 20}, {10, 50, 50}}, {}, {{10, 50, 20}, {10, 50, 50}}},
        {"one of two twins there already",
         {{10, 50, 20}, {10, 50, 50}},
         {{10, 50, 50}},
         {{10, 50, 20}, {10, 50, 50}}},
        {"nested codings into an uncoded text",
         {{0, 100, 0}, {10, 90, 0}, {30, 70, 0}, {20, 80, 0}},
         {},
         {{0, 100, 0}, {10, 90, 0}, {20, 80, 0}, {30, 70, 0}}},
        // What the project alone holds still gives way to what the file
        // alone holds around or inside it.
        {"the project's own coding inside the file's", {{10, 50, 0}}, {{20, 30, 0}, {60, 70, 0}},
         {{10, 50, 0}, {60, 70, 0}}},
        {"a range both hold, and the project's own inside the file's outer one",
         {{10, 50, 0}, {20, 30, 0}},
         {{20, 30, 0}, {25, 28, 0}},
         {{10, 50, 0}, {20, 30, 0}}},
    };
    const auto codingsOfB = [this] {
        QList<Coding> list;
        for (int id : KeysB(TOPIC_CODINGS))
            if (IntB(TOPIC_CODINGS, id, CodingField::TEXT_ID) == textB)
                list << Coding{IntB(TOPIC_CODINGS, id, CodingField::START_CHAR),
                               IntB(TOPIC_CODINGS, id, CodingField::FINISH_CHAR),
                               IntB(TOPIC_CODINGS, id, CodingField::WEIGHT)};
        std::sort(list.begin(), list.end());
        return list;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CIdArray codings;
        Store().ListKeys(TOPIC_CODINGS, codings);
        for (int id : std::as_const(codings))
            ASSERT_TRUE(doc->DeleteObject(TOPIC_CODINGS, id));
        for (const auto &[start, finish, weight] : c.file)
            AddCodingAt(Store(), text, code, start, finish, weight);
        ASSERT_TRUE(doc->RecountTextAndCodeCounters());
        ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0));

        for (int id : KeysB(TOPIC_CODINGS))
            ASSERT_TRUE(docB->DeleteObject(TOPIC_CODINGS, id));
        const int codeB = docB->FindOrCreateCodePath(0, QStringLiteral("P\\C"), true);
        ASSERT_NE(codeB, 0);
        for (const auto &[start, finish, weight] : c.project)
            AddCodingAt(docB->m_store, textB, codeB, start, finish, weight);
        ASSERT_TRUE(docB->RecountTextAndCodeCounters());
        ASSERT_TRUE(docB->ImportExchangeFile(exchange, 0, 0))
            << sinkB.messages.join(u'\n').toStdString();
        ASSERT_NO_FATAL_FAILURE(ReopenB());
        EXPECT_EQ(codingsOfB(), c.after);
        EXPECT_EQ(IntB(TOPIC_TEXTS, textB, TEXT_FIELD_CODES), int(c.after.size()));
        EXPECT_EQ(IntB(TOPIC_CODEWORDS, codeB, CODE_FIELD_CODES), int(c.after.size()));
    }
}

TEST_F(ExchangeTest, CancelOrNoAssignmentChangesNothing)
{
    BuildA();
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0));
    BuildB();
    const QByteArray before = Md5(pathB);
    ui.answer = nullptr; // cancel
    EXPECT_FALSE(docB->ImportExchangeFile(exchange, 0, 0));
    ui.answer = [](ExchangeAssignRequest &request) {
        CIdArray sources;
        request.source->ListKeys(TOPIC_TEXTS, sources);
        for (int s : sources)
            request.assignments.append({s, 0}); // "no text"
        request.flags.protocol = false;
        return true;
    };
    EXPECT_TRUE(docB->ImportExchangeFile(exchange, 0, 0));
    EXPECT_EQ(CountB(TOPIC_CODINGS), 0);
    EXPECT_EQ(CountB(TOPIC_MEMOS), 1); // the code memo of the file's code
    ui.answer = nullptr;
    docB.reset();
    Q_UNUSED(before);
}

TEST_F(ExchangeTest, WritingTheSameTextTwiceGivesTwoTextsAndOnlyCodedCodesTravel)
{
    BuildA();
    // C's parent has no codings of its own but comes as part of the path;
    // a subcode with codings under an uncoded code comes with its parents.
    const int deep = AddCode(unused, QStringLiteral("Deep"));
    AddCodingAt(Store(), text, deep, 20, 30, 0);
    CDataEngine *engine = doc->OpenProjectFile(exchange, QString::fromLatin1(DATA_ROLE_EXCHANGE));
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(doc->WriteExchangeFile(engine, 2, text));
    EXPECT_TRUE(doc->WriteExchangeFile(engine, 2, text));
    EXPECT_FALSE(doc->WriteExchangeFile(engine, 3, text));
    EXPECT_FALSE(doc->WriteExchangeFile(nullptr, 2, text));
    CTopicStore file;
    for (int topic : STORED_TOPIC_IDS)
        file.CreateTopic(topic);
    ASSERT_TRUE(doc->LoadProject(engine, &file, false));
    EXPECT_EQ(file.GetRowCount(TOPIC_TEXTS), 2);
    EXPECT_EQ(file.GetRowCount(TOPIC_CODINGS), 4);
    EXPECT_NE(doc->FindOrCreateCodePath(0, QStringLiteral("Unused\\Deep"), false, &file), 0);
    // Codes of a code: its codings in the last text written.
    const int c = doc->FindOrCreateCodePath(0, QStringLiteral("P\\C"), false, &file);
    RowCursor row;
    ASSERT_TRUE(file.ReadRow(TOPIC_CODEWORDS, c, row, false));
    EXPECT_EQ(row.GetInt(CODE_FIELD_CODES), 1);
    // No rich text, no group.
    CIdArray texts;
    file.ListKeys(TOPIC_TEXTS, texts);
    ASSERT_TRUE(file.ReadRow(TOPIC_TEXTS, texts[0], row, true));
    EXPECT_EQ(row.GetInt(TEXT_FIELD_GROUP), 0);
    EXPECT_TRUE(GetRowBlob(row, TEXT_FIELD_TEXT).isEmpty());
    file.ClearAll();
    delete engine;
}

// A whole project in one file, its codings made across the texts in any
// order: each coding of the file carries its own rich text, the file's
// codings follow the texts, and a code's counter is its codings in the last
// text written that has it, also where two codes meet in one path.
TEST_F(ExchangeTest, AWholeProjectCarriesEveryCodingsOwnRichTextInTextOrder)
{
    BuildA();
    const int third = AddText(group, QStringLiteral("V"));
    const int twin = AddCode(parentCode, QStringLiteral("c")); // P\c meets P\C
    struct Made {
        int text, code, start;
    };
    const Made made[] = {{third, code, 1}, {other, code, 2},  {text, twin, 3},  {third, twin, 4},
                         {text, code, 11}, {third, code, 12}, {other, code, 13}, {third, code, 14}};
    QHash<QString, QByteArray> rtfOf; // "text name/start" -> rich text
    for (const Made &m : made) {
        const int id = AddCodingAt(Store(), m.text, m.code, m.start, m.start + 2, 0);
        const QByteArray rtf = "{\\rtf1 words " + QByteArray::number(m.start) + "}";
        RowCursor row;
        ASSERT_TRUE(Store().ReadRow(TOPIC_CODINGS, id, row, false));
        SetRowBlob(row, CodingField::RTF, rtf);
        ASSERT_TRUE(row.WriteRow(true, false));
        rtfOf.insert(Store().GetRowText(TOPIC_TEXTS, m.text, false) + u'/' + QString::number(m.start),
                     rtf);
    }
    // A memo of the last text names a code the first text brought over.
    AddMemo(Store(), third, 0, 1, QStringLiteral("Late note"), CodeList({code}));
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0)) << sink.messages.join(u'\n').toStdString();

    CDataEngine *engine = doc->OpenProjectFile(exchange, QString::fromLatin1(DATA_ROLE_EXCHANGE));
    ASSERT_NE(engine, nullptr);
    CTopicStore file;
    for (int topic : STORED_TOPIC_IDS)
        file.CreateTopic(topic);
    ASSERT_TRUE(doc->LoadProject(engine, &file, false));
    CIdArray codings;
    file.ListKeys(TOPIC_CODINGS, codings);
    ASSERT_EQ(codings.size(), 9);
    QStringList order;
    RowCursor row;
    for (int id : std::as_const(codings)) {
        ASSERT_TRUE(file.ReadRow(TOPIC_CODINGS, id, row, true));
        const QString name = file.GetRowText(TOPIC_TEXTS, row.GetInt(CodingField::TEXT_ID), false);
        const QString at = name + u'/' + QString::number(row.GetInt(CodingField::START_CHAR));
        order << at;
        EXPECT_EQ(GetRowBlob(row, CodingField::RTF),
                  at == QStringLiteral("T/5") ? QByteArray("{\\rtf1 seg}") : rtfOf.value(at))
            << at.toStdString();
    }
    EXPECT_EQ(order.join(u' '),
              QStringLiteral("T/5 T/3 T/11 U/2 U/13 V/1 V/4 V/12 V/14"));
    // V, written last, has three codings of C and one of c: the two meet in
    // the file's P\C, which counts what the later of them in the tree had.
    const int c = doc->FindOrCreateCodePath(0, QStringLiteral("P\\C"), false, &file);
    ASSERT_TRUE(file.ReadRow(TOPIC_CODEWORDS, c, row, false));
    EXPECT_EQ(row.GetInt(CODE_FIELD_CODES), 1);
    // The late memo names the file's C.
    CIdArray memos;
    file.ListKeys(TOPIC_MEMOS, memos);
    bool found = false;
    for (int id : std::as_const(memos)) {
        MemoRow memo;
        ASSERT_TRUE(file.ReadRow(TOPIC_MEMOS, id, row, true));
        memo.ReadFrom(row);
        if (memo.title != QStringLiteral("Late note"))
            continue;
        found = true;
        UnpackBlob(memo.codewords);
        ASSERT_EQ(memo.GetCodeCount(), 1);
        EXPECT_EQ(memo.GetCode(0), c);
    }
    EXPECT_TRUE(found);
    file.ClearAll();
    delete engine;
}

// The receiving project's own variable, which the file does not carry, and
// values the file leaves as they are: nothing of them is written, so a text
// without a value of its own still has none after a reopen.
TEST_F(ExchangeTest, AnImportWritesOnlyTheValuesTheFileChanges)
{
    constexpr int MADE_NOW = FIELD_STATE_VARIABLE | FIELD_STATE_EDITABLE | FIELD_STATE_USER;
    BuildA();
    const int place = AddVariable(Store(), QStringLiteral("place"), FIELD_TYPE_TEXT, MADE_NOW);
    SetValue(Store(), text, place, QStringLiteral("Garden"));
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0)) << sink.messages.join(u'\n').toStdString();
    BuildB();
    const int mood = AddVariable(docB->m_store, QStringLiteral("mood"), FIELD_TYPE_INT, MADE_NOW);
    SetValue(docB->m_store, otherB, mood, QStringLiteral("3"));
    flags = ExchangeFlags{true, false, false, false};
    AssignByName();
    ASSERT_TRUE(docB->ImportExchangeFile(exchange, 0, 0)) << sinkB.messages.join(u'\n').toStdString();
    ReopenB();
    EXPECT_EQ(Value(docB->m_store, textB, QStringLiteral("age")), QStringLiteral("42"));
    EXPECT_EQ(Value(docB->m_store, textB, QStringLiteral("place")), QStringLiteral("Garden"));
    EXPECT_EQ(Value(docB->m_store, otherB, QStringLiteral("mood")), QStringLiteral("3"));
    FieldDef placeB, ageB;
    ASSERT_TRUE(docB->m_store.FindFieldByName(TOPIC_TEXTS, QStringLiteral("place"), placeB));
    ASSERT_TRUE(docB->m_store.FindFieldByName(TOPIC_TEXTS, QStringLiteral("age"), ageB));
    const QString table = docB->m_store.GetTopic(TOPIC_TEXTS)->GetSource();
    docB.reset();

    // The stored values: the one the file brought, the one the text had.
    CDataEngine file;
    ASSERT_TRUE(file.OpenDatabase(pathB));
    const QString stored =
        file.GetDatabase()
            ->QueryValue(QStringLiteral("SELECT group_concat(v, ' ') FROM (SELECT ObjectID || ':' "
                                        "|| FieldID || '=' || Value AS v FROM sys_Values WHERE "
                                        "TopicID = ?1 ORDER BY ObjectID, FieldID)"),
                         {CSqlValue::FromInt(TOPIC_TEXTS)})
            .ToText();
    EXPECT_EQ(stored,
              QStringLiteral("%1:%2=Garden %3:%4=3").arg(textB).arg(placeB.m_id).arg(otherB).arg(mood));
    // A column of its own: NULL where the text had no value.
    EXPECT_EQ(file.GetDatabase()
                  ->QueryValue(QStringLiteral("SELECT count(*) FROM [%1] WHERE ID = ?1 AND [%2] IS NULL")
                                   .arg(table, ageB.m_source),
                               {CSqlValue::FromInt(otherB)})
                  .ToInt(),
              1);
}

TEST_F(ExchangeTest, VariablesOfAnotherTypeGetANumberedName)
{
    BuildA();
    BuildB();
    const int ageDouble = AddVariable(Store(), QStringLiteral("height"), FIELD_TYPE_DOUBLE);
    SetValue(Store(), text, ageDouble, QStringLiteral("1.5"));
    AddVariable(docB->m_store, QStringLiteral("Height"), FIELD_TYPE_TEXT);
    AddVariable(docB->m_store, QStringLiteral("height(1)"), FIELD_TYPE_INT);
    IdMap fields;
    QString protocol;
    ASSERT_TRUE(docB->CopyVariableFields(fields, &Store(), &docB->m_store, &protocol));
    EXPECT_EQ(protocol, QStringLiteral("\tage\r\n\theight(2)\r\n"));
    RowCursor from, to;
    ASSERT_TRUE(Store().ReadRow(TOPIC_TEXTS, text, from, false));
    ASSERT_TRUE(docB->m_store.ReadRow(TOPIC_TEXTS, textB, to, false));
    ASSERT_TRUE(docB->CopyVariableValues(from, to, fields, &Store(), &docB->m_store, nullptr));
    ASSERT_TRUE(to.WriteRow(false, true));
    EXPECT_EQ(Value(docB->m_store, textB, QStringLiteral("height(2)")), Value(Store(), text, QStringLiteral("height")));
    EXPECT_EQ(Value(docB->m_store, textB, QStringLiteral("Height")), QString());
    // A missing store is refused at once.
    EXPECT_FALSE(docB->CopyCodeTree(0, 0, fields, nullptr, &docB->m_store, nullptr));
}

// A user's variable may carry the name the interface gives a built-in field
// ("Datum" beside the date field in German, "Date" here): an exchange of
// many texts carries it as one variable, each value to its own text.
TEST_F(ExchangeTest, AVariableNamedLikeABuiltInFieldTravelsAsOneVariable)
{
    BuildA();
    BuildB();
    QList<std::pair<int, int>> pairs{{text, textB}, {other, otherB}};
    for (int i = 1; i <= 3; ++i) {
        const QString name = QStringLiteral("V%1").arg(i);
        RowCursor row;
        ASSERT_TRUE(docB->m_store.NewRow(TOPIC_TEXTS, row, 0));
        const int b = row.GetKey();
        row.SetInt(TEXT_FIELD_GROUP, groupB);
        row.SetText(TEXT_FIELD_NAME, name);
        ASSERT_TRUE(row.WriteRow(false, false));
        pairs.append({AddText(group, name), b});
    }
    FieldDef builtIn;
    ASSERT_TRUE(Store().GetFieldDef(TOPIC_TEXTS, TEXT_FIELD_DATE, builtIn));
    const int date = AddVariable(Store(), builtIn.m_name, FIELD_TYPE_TEXT);
    for (const auto &[a, b] : std::as_const(pairs))
        SetValue(Store(), a, date, QStringLiteral("day %1").arg(a));
    auto userFields = [](CTopicStore &store) {
        CIdArray ids;
        store.GetUserFieldIds(TOPIC_TEXTS, ids);
        QStringList names;
        for (int id : std::as_const(ids)) {
            FieldDef def;
            store.GetFieldDef(TOPIC_TEXTS, id, def);
            names << def.m_name;
        }
        return names;
    };
    const QStringList expected{QStringLiteral("age"), builtIn.m_name};

    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0)) << sink.messages.join(u'\n').toStdString();
    {
        CTopicStore file;
        for (int topic : STORED_TOPIC_IDS)
            file.CreateTopic(topic);
        CDataEngine engine(QString::fromLatin1(DATA_ROLE_EXCHANGE));
        ASSERT_TRUE(engine.OpenDatabase(exchange));
        file.SetEngine(&engine);
        for (int topic : STORED_TOPIC_IDS)
            ASSERT_TRUE(engine.LoadTopic(file.GetTopic(topic)));
        EXPECT_EQ(userFields(file), expected);
        file.ClearAll();
    }
    flags = ExchangeFlags{true, false, false, false};
    AssignByName();
    ASSERT_TRUE(docB->ImportExchangeFile(exchange, 0, 0)) << sinkB.messages.join(u'\n').toStdString();
    ReopenB();
    EXPECT_EQ(userFields(docB->m_store), expected);
    CIdArray idsB;
    docB->m_store.GetUserFieldIds(TOPIC_TEXTS, idsB);
    ASSERT_EQ(idsB.size(), 2);
    for (const auto &[a, b] : std::as_const(pairs)) {
        RowCursor row;
        FieldCell cell;
        ASSERT_TRUE(docB->m_store.ReadRow(TOPIC_TEXTS, b, row, false));
        ASSERT_TRUE(row.GetField(idsB[1], cell));
        EXPECT_EQ(cell.GetText(), QStringLiteral("day %1").arg(a));
    }
}

TEST_F(ExchangeTest, BadFilesAreRefusedWithAMessageAndChangeNothing)
{
    BuildA();
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0));
    BuildB();
    AssignByName();
    auto damaged = [&](const char *name, const std::function<void(CDataEngine &)> &spoil) {
        const QString copy = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".tlx"));
        QFile::copy(exchange, copy);
        CDataEngine engine(QString::fromLatin1(DATA_ROLE_EXCHANGE));
        EXPECT_TRUE(engine.OpenDatabase(copy));
        spoil(engine);
        engine.Close();
        return copy;
    };
    const QString notSqlite = dir.filePath(QStringLiteral("text.tlx"));
    {
        QFile file(notSqlite);
        file.open(QIODevice::WriteOnly);
        file.write("just some text, no database\n");
    }
    const QString truncated = dir.filePath(QStringLiteral("cut.tlx"));
    {
        QFile in(exchange);
        in.open(QIODevice::ReadOnly);
        QFile out(truncated);
        out.open(QIODevice::WriteOnly);
        out.write(in.read(in.size() / 3));
    }
    const struct {
        const char *name;
        QString path;
        const char *message;
    } cases[] = {
        {"not SQLite", notSqlite, "NOT EXCHANGE"},
        {"truncated", truncated, "EXCHANGE FILE"},
        {"own project", pathB, "OWN FILE"},
        {"main project", path, "NOT EXCHANGE"},
        {"cycle", damaged("cycle", [](CDataEngine &e) {
             e.Execute(QStringLiteral("UPDATE Codewords SET WordID = ID;"));
         }), "DAMAGED"},
        {"reversed", damaged("reversed", [](CDataEngine &e) {
             e.Execute(QStringLiteral("UPDATE Codings SET StartChar = 50;"));
         }), "DAMAGED"},
        {"negative", damaged("negative", [](CDataEngine &e) {
             e.Execute(QStringLiteral("UPDATE Codings SET StartChar = -4;"));
         }), "DAMAGED"},
        {"weight", damaged("weight", [](CDataEngine &e) {
             e.Execute(QStringLiteral("UPDATE Codings SET Weight = 101;"));
         }), "DAMAGED"},
        {"blob", damaged("blob", [](CDataEngine &e) {
             e.Execute(QStringLiteral("UPDATE Memos SET Text = zeroblob(67108865);"));
         }), "DAMAGED"},
    };
    // The project A file is a "MAIN" file; it must not be open twice.
    doc.reset();
    pane.reset();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sinkB.messages.clear();
        const QByteArray fileBefore = Md5(c.path);
        const int asked = ui.asked;
        EXPECT_FALSE(docB->ImportExchangeFile(c.path, 0, 0));
        ASSERT_EQ(sinkB.messages.size(), 1);
        EXPECT_TRUE(sinkB.messages[0].startsWith(QLatin1String(c.message)))
            << sinkB.messages[0].toStdString();
        EXPECT_TRUE(sinkB.messages[0].contains(QDir::toNativeSeparators(c.path)))
            << sinkB.messages[0].toStdString();
        EXPECT_EQ(ui.asked, asked);
        EXPECT_EQ(Md5(c.path), fileBefore);
        EXPECT_EQ(CountB(TOPIC_CODEWORDS), 0);
        EXPECT_EQ(CountB(TOPIC_CODINGS), 0);
    }
}

// A file that cannot be read is named as what the user chose it as, with
// what is wrong with it: nothing is guessed, and nothing changes.
TEST_F(ExchangeTest, AnUnreadableFileIsNamedAsWhatItIsWithWhatIsWrongWithIt)
{
    BuildA();
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0));
    const QString teamwork = dir.filePath(QStringLiteral("t.ttr"));
    ASSERT_TRUE(doc->ExportTeamworkFile(teamwork));
    pane.reset();
    doc.reset();
    BuildB();
    AssignByName();
    // Cut to a third, or the first bytes of the code table's first page
    // turned over, as a disk fault leaves them.
    auto cut = [&](const QString &from, const QString &name) {
        QFile in(from);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        const QString to = dir.filePath(name);
        QFile out(to);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(in.read(in.size() / 3));
        return to;
    };
    auto flipped = [&](const QString &from, const QString &name) {
        qint64 offset = 0;
        {
            CSqlDatabase db;
            EXPECT_TRUE(db.Open(from, SqlOpenMode::ReadOnlyShared));
            const qint64 page = db.QueryValue(QStringLiteral("PRAGMA page_size;")).ToInt();
            const qint64 root = db.QueryValue(QStringLiteral("SELECT rootpage FROM sqlite_master "
                                                             "WHERE name='Codewords';"))
                                    .ToInt();
            EXPECT_GT(root, 1);
            offset = (root - 1) * page;
        }
        const QString to = dir.filePath(name);
        QFile::remove(to);
        EXPECT_TRUE(QFile::copy(from, to));
        QFile file(to);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(offset);
        QByteArray bytes = file.read(12);
        for (char &b : bytes)
            b = char(b ^ 0xff);
        file.seek(offset);
        file.write(bytes);
        return to;
    };
    const struct {
        const char *what;
        QString file, head;
        std::function<bool(const QString &)> read;
    } kinds[] = {
        {"exchange file", exchange, QStringLiteral("EXCHANGE FILE %1 NOT READ"),
         [&](const QString &p) { return docB->ImportExchangeFile(p, 0, 0); }},
        {"teamwork file", teamwork, QStringLiteral("TEAMWORK FILE %1 NOT READ"),
         [&](const QString &p) { return docB->ImportTeamworkFile(p); }},
        {"project to merge", path, QStringLiteral("PROJECT %1 NOT READ FOR THE MERGE"),
         [&](const QString &p) { return docB->MergeProjectFile(p, [] { return false; }); }},
    };
    for (const auto &kind : kinds) {
        const QString suffix = QFileInfo(kind.file).suffix();
        for (const QString &damaged : {cut(kind.file, QStringLiteral("cut.") + suffix),
                                       flipped(kind.file, QStringLiteral("flip.") + suffix)}) {
            SCOPED_TRACE(std::string(kind.what) + " " + damaged.toStdString());
            sinkB.messages.clear();
            EXPECT_FALSE(kind.read(damaged));
            ASSERT_EQ(sinkB.messages.size(), 1);
            const QString told = sinkB.messages[0];
            EXPECT_TRUE(told.startsWith(kind.head.arg(QDir::toNativeSeparators(damaged)) +
                                        QStringLiteral("\n\nDAMAGED FILE (")))
                << told.toStdString();
            EXPECT_FALSE(told.endsWith(QStringLiteral("()"))) << told.toStdString();
            EXPECT_EQ(CountB(TOPIC_CODEWORDS), 0);
            EXPECT_EQ(CountB(TOPIC_TEXTS), 2);
        }
    }
}

TEST_F(ExchangeTest, SqlLookingNamesArriveAsPlainNames)
{
    const int g = AddGroup(QStringLiteral("G"));
    const QString evil = QStringLiteral("x'); DROP TABLE Codings; --");
    const int t = AddText(g, evil);
    const int c = AddCode(0, QStringLiteral("[C]\"; DELETE FROM Texts;"));
    AddCodingAt(Store(), t, c, 0, 4, 0);
    AddVariable(Store(), QStringLiteral("v] TEXT); DROP TABLE Memos; --"), FIELD_TYPE_INT);
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0));
    BuildB();
    flags = ExchangeFlags{true, true, true, false};
    ui.answer = [&](ExchangeAssignRequest &request) {
        CIdArray sources;
        request.source->ListKeys(TOPIC_TEXTS, sources);
        EXPECT_EQ(request.source->GetRowText(TOPIC_TEXTS, sources.value(0), false), evil);
        request.assignments.append({sources.value(0), textB});
        request.flags = flags;
        return true;
    };
    ASSERT_TRUE(docB->ImportExchangeFile(exchange, 0, 0));
    EXPECT_NE(CodeB(QStringLiteral("[C]\"; DELETE FROM Texts;")), 0);
    EXPECT_EQ(CountB(TOPIC_CODINGS), 1);
    docB.reset();
    OpenProjectDocument(docB, pathB);
    EXPECT_EQ(CountB(TOPIC_TEXTS), 2);
    EXPECT_EQ(CountB(TOPIC_CODINGS), 1);
    FieldDef def;
    EXPECT_TRUE(docB->m_store.FindFieldByName(TOPIC_TEXTS, QStringLiteral("v] TEXT); DROP TABLE Memos; --"), def));
}

TEST_F(ExchangeTest, AWriteRefusedMidImportLeavesProjectAndMemoryAsBefore)
{
    BuildA();
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0));
    BuildB();
    docB.reset();
    const QByteArray before = Md5(pathB);
    ReopenB();
    docB->SetTextActivation(otherB, true, true);
    std::unique_ptr<full_disk::CScope> full;
    ui.answer = [&](ExchangeAssignRequest &request) {
        request.assignments.append({KeysOf(request.source).value(0), textB});
        full = std::make_unique<full_disk::CScope>();
        return true;
    };
    EXPECT_FALSE(docB->ImportExchangeFile(exchange, 0, 0));
    full.reset();
    ASSERT_EQ(sinkB.messages.size(), 1);
    EXPECT_TRUE(sinkB.messages[0].startsWith(QStringLiteral("REFUSED"))) << sinkB.messages[0].toStdString();
    EXPECT_EQ(CountB(TOPIC_CODEWORDS), 0);
    EXPECT_EQ(CountB(TOPIC_CODINGS), 0);
    EXPECT_EQ(CountB(TOPIC_MEMOS), 0);
    FieldDef def;
    EXPECT_FALSE(docB->m_store.FindFieldByName(TOPIC_TEXTS, QStringLiteral("age"), def));
    EXPECT_TRUE(docB->IsObjectActivated(TOPIC_TEXTS, otherB));
    EXPECT_FALSE(QFile::exists(ui.protocolPath));
    docB.reset();
    EXPECT_EQ(Md5(pathB), before);
}

// Exports the whole project at args[0] into the exchange file args[1], and
// waits there to be killed.
TEST_CHILD_PART(ExportsTheWholeProject)
{
    std::unique_ptr<CTalDoc> doc;
    OpenProjectDocument(doc, args.value(0));
    if (!doc->GetEngine() || !doc->GetEngine()->IsOpen())
        return 2;
    TellParent("ready");
    doc->ExportExchangeFile(args.value(1), 0, 0);
    for (;;)
        pause();
}

TEST_F(ExchangeTest, AnExportKilledMidwayLeavesTheChosenFileAsItWas)
{
    BuildA();
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 2, text));
    const QByteArray before = Md5(exchange);
    // Enough texts that writing them all takes a while.
    for (int i = 0; i < 400; ++i) {
        const int t = AddText(group, QStringLiteral("Text %1").arg(i));
        for (int k = 0; k < 10; ++k)
            AddCodingAt(Store(), t, code, k * 10, k * 10 + 5, 0);
    }
    // The export runs in another program, which opens the project as it is now.
    pane.reset();
    doc.reset();
    ASSERT_TRUE(KillWriterMidway("ExportsTheWholeProject", {path, exchange}, 5000));
    EXPECT_EQ(Md5(exchange), before);
    CDataEngine file(QString::fromLatin1(DATA_ROLE_EXCHANGE));
    ASSERT_TRUE(file.OpenDatabase(exchange));
    EXPECT_EQ(file.GetDatabase()->QueryValue(QStringLiteral("SELECT count(*) FROM Texts;")).ToInt(), 1);
}

TEST_F(ExchangeTest, ExportReplacesAConfirmedFileOnlyWhenComplete)
{
    BuildA();
    {
        QFile old(exchange);
        old.open(QIODevice::WriteOnly);
        old.write("an old file of another kind");
    }
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 2, text)) << sink.messages.join(u'\n').toStdString();
    CDataEngine file(QString::fromLatin1(DATA_ROLE_EXCHANGE));
    ASSERT_TRUE(file.OpenDatabase(exchange));
    EXPECT_EQ(file.GetDataType(), QStringLiteral("EXCHANGE"));
    file.Close();
    // The open project's own file is refused, and nothing is left beside it.
    EXPECT_FALSE(doc->ExportExchangeFile(path, 0, 0));
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_TRUE(sink.messages[0].startsWith(QStringLiteral("OWN FILE")));
    const QStringList left = QDir(dir.path()).entryList(QStringList{QStringLiteral("*.part*")}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

// A project row that cannot be copied (a code whose path has a level
// without a name) stops the export: the message names the row, and the
// chosen file is not made.
TEST_F(ExchangeTest, AnExportStoppedByADamagedRowNamesTheRow)
{
    UseUiStrings({{181530, QStringLiteral("ROW NOT COPIED %s: %s")},
                  {181531, QStringLiteral("CODE \"%s\" (%s) HAS A NAMELESS LEVEL")}});
    BuildA();
    RowCursor row;
    ASSERT_TRUE(Store().ReadRow(TOPIC_CODEWORDS, parentCode, row, false));
    row.SetText(CODE_FIELD_NAME, QStringLiteral("  "));
    ASSERT_TRUE(row.WriteRow(false, false));
    sink.messages.clear();
    EXPECT_FALSE(doc->ExportExchangeFile(exchange, 0, 0));
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_EQ(sink.messages[0],
              QStringLiteral("ROW NOT COPIED %1: CODE \"  \\C\" (%2) HAS A NAMELESS LEVEL")
                  .arg(QDir::toNativeSeparators(exchange), QString::number(code)));
    EXPECT_FALSE(QFileInfo::exists(exchange));
}

// Every way the program makes objects gives them numbers no object of the
// project had before: before each one the newest object of each kind it
// makes is deleted, and what it made must all lie above that number. The
// ways: new objects by hand, an RTF import, a copy of a text, a teamwork
// file, an exchange file and the merge of a project.
TEST_F(ExchangeTest, EveryWayOfMakingObjectsTakesNumbersNeverGivenBefore)
{
    BuildA();
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0)) << sink.messages.join(u'\n').toStdString();
    const QString teamwork = dir.filePath(QStringLiteral("t.ttr"));
    ASSERT_TRUE(doc->ExportTeamworkFile(teamwork));
    pane.reset();
    doc.reset();
    BuildB();
    AssignByName();
    const QString rtf = dir.filePath(QStringLiteral("Imported.rtf"));
    {
        QFile file(rtf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\\rtf1\\ansi Imported words.}");
    }
    CTalDoc &b = *docB;
    struct Way {
        const char *name;
        QList<int> topics; // what it makes
        std::function<bool()> run;
    };
    const std::vector<Way> ways = {
        {"new text", {TOPIC_TEXTS}, [&] { return b.NewText(groupB, QStringLiteral("New")) > 0; }},
        {"new group", {TOPIC_TEXTGROUPS}, [&] { return b.NewTextGroup(); }},
        {"new code", {TOPIC_CODEWORDS}, [&] { return b.NewCode(0, QStringLiteral("New"), 0) > 0; }},
        {"new memo", {TOPIC_MEMOS}, [&] { return b.NewTextMemo(textB, 0, 1) > 0; }},
        {"coding",
         {TOPIC_CODINGS},
         [&] {
             CodingRow row;
             row.textId = textB;
             row.codeId = b.NewCode(0, QStringLiteral("For coding"), 0);
             row.startChar = 0;
             row.finishChar = 1;
             row.text = QByteArray("{\\rtf1 x}");
             int action = 0;
             bool added = false;
             b.InsertCoding(row, action, 0, &added);
             return added;
         }},
        // Of U, which has no words and nothing in them (T has a coding and
        // a memo by now, and no words: it cannot be read).
        {"copy of a text", {TOPIC_TEXTS}, [&] { return b.DuplicateText(otherB, TOPIC_TEXTGROUPS, groupB); }},
        {"RTF import",
         {TOPIC_TEXTS},
         [&] { return b.ImportRichTextFiles(groupB, {rtf}, false); }},
        {"teamwork file",
         {TOPIC_CODEWORDS, TOPIC_MEMOS},
         [&] { return b.ImportTeamworkFile(teamwork); }},
        {"exchange file",
         {TOPIC_CODINGS, TOPIC_MEMOS},
         [&] { return b.ImportExchangeFile(exchange, 0, 0); }},
        {"merge of a project",
         {TOPIC_TEXTGROUPS, TOPIC_TEXTS, TOPIC_CODINGS, TOPIC_MEMOS},
         [&] { return b.MergeProjectFile(path, [] { return false; }); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        QHash<int, int> deleted;
        QHash<int, QList<int>> before;
        for (int topic : way.topics) {
            RowCursor row;
            ASSERT_TRUE(b.m_store.NewRow(topic, row, 0));
            const int newest = row.GetKey();
            ASSERT_TRUE(row.WriteRow(false, false));
            ASSERT_TRUE(b.m_store.DeleteRow(topic, newest, nullptr, nullptr));
            deleted[topic] = newest;
            before[topic] = KeysB(topic);
        }
        ASSERT_TRUE(way.run()) << sinkB.messages.join(u'\n').toStdString();
        for (int topic : way.topics) {
            QList<int> made;
            for (int key : KeysB(topic))
                if (!before[topic].contains(key))
                    made << key;
            EXPECT_FALSE(made.isEmpty()) << "nothing made in topic " << topic;
            for (int key : std::as_const(made))
                EXPECT_GT(key, deleted[topic]) << "topic " << topic;
        }
    }
}

// Every way the program makes variables gives them ids no variable of the
// project had before: before each one the newest variable is deleted, and the
// variables it made must all lie above that id. The ways: a variable made in
// the variables editor, a code's variable, a word count's variable, a
// variables import, an exchange file, the merge of a project and the restore
// of an older archive. Teamwork files and copies of texts make no variables.
TEST_F(ExchangeTest, EveryWayOfMakingVariablesTakesIdsNeverGivenBefore)
{
    BuildA();
    ASSERT_TRUE(doc->ExportExchangeFile(exchange, 0, 0)) << sink.messages.join(u'\n').toStdString();
    pane.reset();
    doc.reset();
    BuildB();
    AssignByName();
    CTalDoc &b = *docB;
    const QString table = dir.filePath(QStringLiteral("Variables.txt"));
    const QString archive = dir.filePath(QStringLiteral("old.tla"));
    for (const auto &[file, bytes] :
         {std::pair{table, QByteArray("Textgroup\tTextname\tRegion\r\nG\tT\tNorth\r\n")},
          std::pair{archive, legacy_writer::SampleArchive()}}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    QTemporaryDir unpacked;
    ASSERT_TRUE(unpacked.isValid());
    const QString prefix = unpacked.path() + u'/';
    const int codeB = b.NewCode(0, QStringLiteral("Coded"), 0);
    auto deleteVariable = [&](int fieldId) {
        FieldDeleteRequest request;
        request.topic = TOPIC_TEXTS;
        request.fieldId = fieldId;
        return b.AnswerRequest(request) && request.result;
    };
    struct Way {
        const char *name;
        std::function<bool()> run;
        std::function<bool()> prepare = [] { return true; };
    };
    const std::vector<Way> ways = {
        {"variables editor",
         [&] {
             FieldAddRequest add;
             add.topic = TOPIC_TEXTS;
             add.definition = FieldDef(0, QStringLiteral("New"), QString(), FIELD_TYPE_TEXT,
                                       FIELD_STATE_USER | FIELD_STATE_VARIABLE, 0);
             return b.AnswerRequest(add) && add.result;
         }},
        {"variable of a code", [&] { return b.CreateCodeVariable(codeB); }},
        {"word count variable", [&] { return b.FindTextVariableByName(QStringLiteral("Count")) > 0; }},
        {"variables import", [&] { return b.ImportVariables(table, false); }},
        {"exchange file", [&] { return b.ImportExchangeFile(exchange, 0, 0); }},
        // The variable the exchange file brought would be taken instead.
        {"merge of a project", [&] { return b.MergeProjectFile(path, [] { return false; }); },
         [&] {
             FieldDef age;
             return b.m_store.FindFieldByName(TOPIC_TEXTS, QStringLiteral("age"), age) &&
                    deleteVariable(age.m_id);
         }},
        {"older archive",
         [&] {
             CRichTextDocument scratch;
             return b.UnpackLegacyArchive(archive, prefix) && b.ConvertOldProject(prefix, &scratch);
         }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(way.prepare());
        FieldDef newest(0, QStringLiteral("Newest"), QString(), FIELD_TYPE_INT,
                        FIELD_STATE_USER | FIELD_STATE_VARIABLE, 0);
        ASSERT_TRUE(b.m_store.AddField(TOPIC_TEXTS, newest));
        ASSERT_TRUE(deleteVariable(newest.m_id));
        CIdArray before, after;
        b.m_store.GetUserFieldIds(TOPIC_TEXTS, before);
        ASSERT_TRUE(way.run()) << sinkB.messages.join(u'\n').toStdString();
        b.m_store.GetUserFieldIds(TOPIC_TEXTS, after);
        QList<int> made;
        for (int id : std::as_const(after))
            if (!before.contains(id))
                made << id;
        EXPECT_FALSE(made.isEmpty()) << "no variable made";
        for (int id : std::as_const(made))
            EXPECT_GT(id, newest.m_id);
    }
}

} // namespace
