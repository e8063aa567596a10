// Exchange files: the codings, memos and variables of texts passed from one
// copy of a project to another through a second project database.

#include "data/tal_doc.h"

#include "data/coding_fields.h"
#include "data/coding_snapshot.h"
#include "data/data_engine.h"
#include "data/exchange_store.h"
#include "data/exchange_ui.h"
#include "data/id_map.h"
#include "data/message_sink.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/row_cursor.h"
#include "data/stored_blob_stream.h"
#include "data/topic_ids.h"
#include "platform/database_lock.h"
#include "platform/file_utils.h"
#include "platform/held_files.h"
#include "platform/locale_text.h"
#include "platform/replacing_file.h"
#include "platform/sql_database.h"
#include "platform/sql_dynaset.h"
#include "platform/sql_transaction.h"
#include "platform/sql_value.h"
#include "platform/temp_file_layer.h"
#include "platform/ui_strings.h"
#include "platform/work_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <unistd.h>

namespace
{
constexpr int IDS_VARIABLES_ADDED = 662;
constexpr int IDS_MEMOS = 664;
constexpr int IDS_CODES = 1043;
constexpr int IDS_TEXTS = 57734;
constexpr int IDS_NOT_EXCHANGE = 102400;   // %s is not an exchange file
constexpr int IDS_EXCHANGE_NOT_READ = 102422; // the exchange file %s could not be read
constexpr int IDS_DAMAGED = IDS_EXCHANGE_DAMAGED;
constexpr int IDS_OWN_FILE = IDS_EXCHANGE_OWN_FILE;
constexpr int IDS_FILE_NOT_WRITTEN = IDS_EXCHANGE_NOT_WRITTEN;
constexpr int IDS_PROTOCOL_FAILED = 102404; // protocol %s could not be written (%s)
constexpr int IDS_UNREADABLE = IDS_EXCHANGE_UNREADABLE;
// The file is read from a copy in a work folder, which could not be made.
constexpr int IDS_NO_WORK_COPY = 179407;
constexpr int IDS_COPY_NOT_WRITTEN = 179408; // the work folder, the reason
constexpr int IDS_REASON_CYCLE = 102406;
constexpr int IDS_REASON_DEPTH = 102407;
constexpr int IDS_REASON_RANGE_OF = 142300; // the coding at %s-%s of text %s
constexpr int IDS_REASON_WEIGHT = 102409;
constexpr int IDS_REASON_BLOB = 102410;
// Objects a copy could not place: their owner is not in the file.
constexpr int IDS_REASON_CODE_NAME = 171302;   // the code with the id %s has no name
constexpr int IDS_REASON_CODE_PARENT = 171303; // the code "%s" lies under a code the file lacks
constexpr int IDS_REASON_TEXT_GROUP = 171304;  // the text "%s" belongs to no group the file holds
constexpr int IDS_REASON_MEMO_OWNER = 171305;  // the memo "%s" belongs to an object the file lacks
constexpr int IDS_REASON_CODING_TEXT = 171306; // a coding (id %s) names a text the file lacks
constexpr int IDS_REASON_CODING_CODE = 171307; // a coding of the text "%s" names a code the file lacks
// Sizes and places no text can have.
constexpr int IDS_REASON_TEXT_SIZE = 181500;     // the text "%s" gives its size as %s
constexpr int IDS_REASON_RANGE_BEYOND = 181501;  // the coding at %s-%s of text %s lies beyond any text
constexpr int IDS_REASON_MEMO_PLACE = 181502;    // the memo "%s" stands at %s

constexpr int EXCHANGE_SCOPE_PROJECT = 0;
constexpr int EXCHANGE_SCOPE_TEXTGROUP = 1;
constexpr int EXCHANGE_SCOPE_TEXT = 2;

// As deep as code paths are followed anywhere.
constexpr int MAX_CODE_DEPTH = 64;
// Larger rich texts and code lists are not what this program writes.
constexpr qint64 MAX_BLOB_BYTES = qint64(64) << 20;
// No text holds more characters than the largest rich text has bytes: a
// size, a place or a paragraph beyond it is damage, and every sum of two
// such numbers stays within an int.
constexpr int MAX_TEXT_CHARS = int(MAX_BLOB_BYTES);
// Protocol lines of a text whose size differs from the exported one's.
constexpr int IDS_CHANGED_TEXT_SKIPPED = 140804;
constexpr int IDS_CHANGED_TEXT_PLACED = 140805;
// The same for a text of the exported length whose words differ.
constexpr int IDS_CHANGED_WORDS_SKIPPED = 142309;
constexpr int IDS_CHANGED_WORDS_PLACED = 142310;
// Heads the codings and memos of the file that could not go where they stood.
constexpr int IDS_NOT_PLACED_AS_STORED = 180501;
// %s was not written: a row of this project cannot be copied (%s).
constexpr int IDS_ROW_NOT_COPIED = 181530;
constexpr int IDS_TEXT_NOT_COPIED = 181532; // the text "%s" (id %s)

int RowSize(CTopicStore &store, int textId)
{
    RowCursor row;
    return store.ReadRow(TOPIC_TEXTS, textId, row, false) ? row.GetInt(TEXT_FIELD_SIZE) : 0;
}

// Receiving texts whose words are made at once for the comparison.
constexpr qsizetype COMPARED_TEXTS_BATCH = 64;

// The topics of a second project database's store.
constexpr int EXCHANGE_TOPICS[] = {TOPIC_TEXTGROUPS, TOPIC_TEXTSETS, TOPIC_TEXTS, TOPIC_TEXTLINKS,
                                   TOPIC_CODEWORDS,  TOPIC_CODINGS,  TOPIC_MEMOS, TOPIC_LINKS};

QString Native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The open project under any of its names, or a file this process keeps
// locked: reading one through a second descriptor would drop its lock.
bool SameFile(const QString &a, const QString &b)
{
    return SameFileOnDisk(a, b) || IsLockedFileOfThisProcess(a);
}

// A message through a sink that names the user's file where another sink
// would name the private copy the work is done on.
class CRenamingSink : public CMessageSink
{
public:
    CRenamingSink(CMessageSink *inner, const QString &from, const QString &to)
        : m_inner(inner), m_from(Native(from)), m_to(Native(to))
    {
    }
    int ShowMessage(const QString &text, const QString &caption, unsigned style) override
    {
        QString shown = text;
        shown.replace(m_from, m_to);
        return m_inner ? m_inner->ShowMessage(shown, caption, style) : DefaultMessageAnswer(style);
    }

private:
    CMessageSink *m_inner;
    QString m_from;
    QString m_to;
};

void RemoveDatabaseFiles(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// Counts per object id of a topic: a plain table over the ids the topic
// holds, which a count of every coding of a large project reaches a million
// times, and a hash for any other id (a coding of a missing object).
class CIdCounts
{
public:
    CIdCounts(const CTopicStore &store, int topic)
    {
        // Keys are small numbers as a rule; a damaged file's huge key does
        // not make the table huge.
        const CTopic *objects = store.GetTopic(topic);
        const int largest = objects ? objects->GetLargestKey() : 0;
        if (objects && largest >= 0 && largest <= std::max(4096, 8 * objects->GetRowCount()))
            m_dense.assign(size_t(largest) + 1, 0);
    }
    void Add(int id)
    {
        if (id >= 0 && size_t(id) < m_dense.size())
            ++m_dense[size_t(id)];
        else
            ++m_other[id];
    }
    int value(int id) const
    {
        if (id >= 0 && size_t(id) < m_dense.size())
            return m_dense[size_t(id)];
        return m_other.value(id);
    }

private:
    std::vector<int> m_dense;
    QHash<int, int> m_other;
};

} // namespace

// Whether the contents of a second store are what this program writes:
// code parents that end at the root within the depth limit, codings with
// ranges that run forward from 0 and weights of 0 to 100, and no rich text
// or code list larger than any it makes. The reason names the first fault.
bool CheckExchangeStore(CTopicStore &store, CDataEngine *engine, QString &reason,
                        bool codingRowsInFile)
{
    // Code parents: every chain must reach the root.
    {
        CRowScanner codes(store, TOPIC_CODEWORDS, {CODE_FIELD_PARENT});
        QHash<int, int> parentOf;
        parentOf.reserve(codes.GetRowCount());
        for (int r = 0; r < codes.GetRowCount(); ++r)
            parentOf.insert(codes.GetKey(r), codes.Get(r, 0));
        QHash<int, int> depthOf; // known depths
        for (int r = 0; r < codes.GetRowCount(); ++r) {
            QList<int> chain;
            int current = codes.GetKey(r);
            int base = 0;
            while (current != 0) {
                if (const auto known = depthOf.constFind(current); known != depthOf.cend()) {
                    base = known.value();
                    break;
                }
                if (chain.contains(current)) {
                    reason = UiString(IDS_REASON_CYCLE);
                    return false;
                }
                chain.append(current);
                if (chain.size() > MAX_CODE_DEPTH) {
                    reason = UiString(IDS_REASON_DEPTH);
                    return false;
                }
                // A parent that is not there ends the chain as the root does.
                current = parentOf.value(current, 0);
            }
            for (qsizetype i = chain.size(); i-- > 0;) {
                ++base;
                if (base > MAX_CODE_DEPTH) {
                    reason = UiString(IDS_REASON_DEPTH);
                    return false;
                }
                depthOf.insert(chain.at(i), base);
            }
        }
    }
    // Objects a copy would leave out without a word. The copies reach codes
    // from the root down and texts through their groups, as here: a code
    // under a code the file does not hold, a text of a group it does not
    // hold (or a file whose fields do not link them) is never reached. A
    // code without a name has no path to be found by; a memo goes with its
    // text, its code or its group.
    auto holds = [&store](int topic, int id) {
        const CTopic *objects = store.GetTopic(topic);
        return objects && objects->HasKey(id);
    };
    auto linked = [](const CTopicStore &from, int topic, int parentTopic, int parentId) {
        CIdArray ids;
        from.GetKeysByLink(topic, parentTopic, parentId, ids);
        return ids;
    };
    {
        QSet<int> reached;
        CIdArray level = linked(store, TOPIC_CODEWORDS, TOPIC_CODEWORDS, 0);
        while (!level.isEmpty()) {
            const int id = level.takeLast();
            if (!reached.contains(id)) {
                reached.insert(id);
                level.append(linked(store, TOPIC_CODEWORDS, TOPIC_CODEWORDS, id));
            }
        }
        CIdArray codes;
        store.ListKeys(TOPIC_CODEWORDS, codes);
        RowCursor row;
        for (int id : std::as_const(codes)) {
            if (!store.ReadRow(TOPIC_CODEWORDS, id, row, false))
                continue;
            const QString name = row.GetText(CODE_FIELD_NAME);
            if (name.trimmed().isEmpty()) {
                reason = UiFormat(UiString(IDS_REASON_CODE_NAME), {QString::number(id)});
                return false;
            }
            if (!reached.contains(id)) {
                reason = UiFormat(UiString(IDS_REASON_CODE_PARENT), {name});
                return false;
            }
        }
    }
    {
        CRowScanner sizes(store, TOPIC_TEXTS, {TEXT_FIELD_SIZE});
        for (int r = 0; r < sizes.GetRowCount(); ++r) {
            const int size = sizes.Get(r, 0);
            if (size < 0 || size > MAX_TEXT_CHARS) {
                // As the file holds it: a number beyond an int reads as the
                // int's limit.
                QString stored;
                if (engine)
                    stored = engine->StoredCellText(store.GetTopic(TOPIC_TEXTS), sizes.GetKey(r),
                                                    TEXT_FIELD_SIZE);
                reason = UiFormat(UiString(IDS_REASON_TEXT_SIZE),
                                  {store.GetRowText(TOPIC_TEXTS, sizes.GetKey(r), false),
                                   stored.isEmpty() ? QString::number(size) : stored});
                return false;
            }
        }
    }
    QSet<int> textMemos;
    {
        QSet<int> reached;
        CIdArray groups;
        store.ListKeys(TOPIC_TEXTGROUPS, groups);
        groups.prepend(0);
        for (int group : std::as_const(groups))
            for (int text : linked(store, TOPIC_TEXTS, TOPIC_TEXTGROUPS, group)) {
                reached.insert(text);
                for (int memo : linked(store, TOPIC_MEMOS, TOPIC_TEXTS, text))
                    textMemos.insert(memo);
            }
        CIdArray texts;
        store.ListKeys(TOPIC_TEXTS, texts);
        for (int text : std::as_const(texts))
            if (!reached.contains(text)) {
                reason = UiFormat(UiString(IDS_REASON_TEXT_GROUP),
                                  {store.GetRowText(TOPIC_TEXTS, text, false)});
                return false;
            }
    }
    {
        // A memo of a set or of the project is not copied.
        CRowScanner memos(store, TOPIC_MEMOS,
                          {MEMO_FIELD_TEXT, MEMO_FIELD_CODE, MEMO_FIELD_GROUP, MEMO_FIELD_POS});
        for (int r = 0; r < memos.GetRowCount(); ++r) {
            const int text = memos.Get(r, 0), code = memos.Get(r, 1), group = memos.Get(r, 2);
            const bool lost = text != 0 ? !textMemos.contains(memos.GetKey(r))
                              : code != 0 ? !holds(TOPIC_CODEWORDS, code)
                                          : group != 0 && !holds(TOPIC_TEXTGROUPS, group);
            // A memo of a text stands at a character of it, or at -1 for
            // the text as a whole.
            const int pos = memos.Get(r, 3);
            const bool placeless = text != 0 && (pos < -1 || pos > MAX_TEXT_CHARS);
            if (lost || placeless) {
                RowCursor row;
                store.ReadRow(TOPIC_MEMOS, memos.GetKey(r), row, false);
                const QString title = row.GetText(MEMO_FIELD_TITLE);
                reason = lost ? UiFormat(UiString(IDS_REASON_MEMO_OWNER), {title})
                              : UiFormat(UiString(IDS_REASON_MEMO_PLACE),
                                         {title, QString::number(pos)});
                return false;
            }
        }
    }
    // A coding whose text or code is not in the file.
    auto codingOwnerFault = [&](int codingId, int textId, int codeId) {
        if (!holds(TOPIC_TEXTS, textId)) {
            reason = UiFormat(UiString(IDS_REASON_CODING_TEXT), {QString::number(codingId)});
            return true;
        }
        if (codeId != 0 && !holds(TOPIC_CODEWORDS, codeId)) {
            reason = UiFormat(UiString(IDS_REASON_CODING_CODE),
                              {store.GetRowText(TOPIC_TEXTS, textId, false)});
            return true;
        }
        return false;
    };
    // A coding's range and weight, from memory or from the file.
    auto codingFault = [&](int start, int finish, int startPara, int finishPara, int weight,
                           int textId) {
        // A paragraph range that runs backwards is mended as the coding is
        // copied; the characters it marks cannot be told.
        if (start < 0 || finish < start || startPara < 0) {
            reason = UiFormat(UiString(IDS_REASON_RANGE_OF),
                              {QString::number(start), QString::number(finish),
                               store.GetRowText(TOPIC_TEXTS, textId, false)});
            return true;
        }
        if (finish > MAX_TEXT_CHARS || startPara > MAX_TEXT_CHARS ||
            finishPara > MAX_TEXT_CHARS) {
            reason = UiFormat(UiString(IDS_REASON_RANGE_BEYOND),
                              {QString::number(start), QString::number(finish),
                               store.GetRowText(TOPIC_TEXTS, textId, false)});
            return true;
        }
        if (weight < 0 || weight > 100) {
            reason = UiString(IDS_REASON_WEIGHT);
            return true;
        }
        return false;
    };
    const int codingFields[] = {CodingField::START_CHAR, CodingField::FINISH_CHAR,
                                CodingField::START_PARA, CodingField::WEIGHT,
                                CodingField::TEXT_ID,    CodingField::CODE,
                                CodingField::FINISH_PARA};
    if (!codingRowsInFile) {
        CRowScanner codings(store, TOPIC_CODINGS,
                            {codingFields[0], codingFields[1], codingFields[2], codingFields[3],
                             codingFields[4], codingFields[5], codingFields[6]});
        for (int r = 0; r < codings.GetRowCount(); ++r)
            if (codingFault(codings.Get(r, 0), codings.Get(r, 1), codings.Get(r, 2),
                            codings.Get(r, 6), codings.Get(r, 3), codings.Get(r, 4)) ||
                codingOwnerFault(codings.GetKey(r), codings.Get(r, 4), codings.Get(r, 5)))
                return false;
    } else {
        // Only the first faulty row is read, as the rows would give it (a
        // missing value reads as 0); the columns all lie before the rich
        // text, whose size the same pass asks for without reading it.
        const CTopic *topic = store.GetTopic(TOPIC_CODINGS);
        CSqlDatabase *db = engine ? engine->GetDatabase() : nullptr;
        QStringList columns;
        const QString table = topic ? CSqlDatabase::QuoteName(topic->GetSource()) : QString();
        if (!db || table.isEmpty())
            return false;
        // A field the rows lack reads as 0 there too.
        for (int field : codingFields) {
            const FieldDef *def = topic->FindField(field);
            const QString column = def ? CSqlDatabase::QuoteName(def->m_source) : QString();
            columns << (column.isEmpty() ? QStringLiteral("0")
                                         : QStringLiteral("ifnull(%1,0)").arg(column));
        }
        // The texts and codes are asked of the same file, by key.
        auto keysOf = [&store](int topicId) {
            const CTopic *objects = store.GetTopic(topicId);
            const QString source =
                objects ? CSqlDatabase::QuoteName(objects->GetSource()) : QString();
            return source.isEmpty() ? QStringLiteral("SELECT NULL WHERE 0")
                                    : QStringLiteral("SELECT [ID] FROM %1").arg(source);
        };
        const QString owners = QStringLiteral("%1 NOT IN (%2) OR (%3<>0 AND %3 NOT IN (%4))")
                                   .arg(columns[4], keysOf(TOPIC_TEXTS), columns[5],
                                        keysOf(TOPIC_CODEWORDS));
        // Values beyond an int are beyond any text: they are asked for as
        // they are stored and read back at the bound.
        const QString sql =
            QStringLiteral("SELECT %1,[ID] FROM %2 WHERE %3<0 OR %4<%3 OR %5<0 OR %6<0 OR %6>100 "
                           "OR %4>?2 OR %5>?2 OR %8>?2 OR %7 OR length([Text])>?1 LIMIT 1;")
                .arg(columns.join(QLatin1Char(',')), table, columns[0], columns[1], columns[2],
                     columns[3], owners, columns[6]);
        CSqlDynaset rows(db);
        if (!rows.Open(sql, {CSqlValue::FromInt(MAX_BLOB_BYTES), CSqlValue::FromInt(MAX_TEXT_CHARS)})) {
            reason = db->LastError().message;
            return false;
        }
        if (!rows.IsEOF()) {
            auto value = [&rows](int column) {
                return int(std::clamp<qint64>(rows.GetValueAt(column).ToInt(),
                                              std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));
            };
            if (!codingFault(value(0), value(1), value(2), value(6), value(3), value(4)) &&
                !codingOwnerFault(value(7), value(4), value(5)))
                reason = UiString(IDS_REASON_BLOB);
            return false;
        }
    }
    // Blob sizes as stored, asked of the file so that nothing large is read.
    if (engine && engine->GetDatabase()) {
        const struct {
            const char *table;
            const char *column;
        } blobs[] = {{"Codings", "Text"}, {"Memos", "Text"}, {"Memos", "Codewords"},
                     {"Texts", "Text"}};
        for (const auto &blob : blobs) {
            // The codings' were asked for with their ranges.
            if (codingRowsInFile && qstrcmp(blob.table, "Codings") == 0)
                continue;
            const CSqlValue found = engine->GetDatabase()->QueryValue(
                QStringLiteral("SELECT 1 FROM [%1] WHERE length([%2]) > ?1 LIMIT 1;")
                    .arg(QLatin1String(blob.table), QLatin1String(blob.column)),
                {CSqlValue::FromInt(MAX_BLOB_BYTES)});
            if (!found.IsNull()) {
                reason = UiString(IDS_REASON_BLOB);
                return false;
            }
        }
    }
    return true;
}

std::unique_ptr<CTopicStore> MakeExchangeStore(const CTopicStore &like)
{
    auto store = std::make_unique<CTopicStore>();
    store->SetUserName(like.GetUserName());
    for (int topic : EXCHANGE_TOPICS)
        store->CreateTopic(topic);
    return store;
}

void NotifyAllSetTotals(CTalDoc &doc)
{
    for (int topic : {TOPIC_WORDLINKS, TOPIC_WORDSETS, TOPIC_TEXTLINKS, TOPIC_TEXTSETS}) {
        CIdArray ids;
        doc.m_store.ListKeys(topic, ids);
        for (int id : std::as_const(ids))
            doc.m_panes.NotifyObjectChanged(topic, id);
    }
    doc.m_panes.NotifyObjectChanged(TOPIC_CODESET_ROOT, 0);
    doc.m_panes.NotifyObjectChanged(TOPIC_SET_ROOT, 0);
}

CFileCopyRun::CFileCopyRun(CTalDoc &doc, CDataEngine *engine, CTopicStore *file,
                           bool deferCodeWrites)
    : m_doc(doc), m_engine(engine)
{
    m_transaction = engine->BeginBulk();
    engine->GetDatabase()->ClearFirstError();
    doc.m_bCopyWriteFailed = !m_transaction || !m_transaction->IsActive();
    doc.BeginCopyRun(file, deferCodeWrites);
}

CFileCopyRun::~CFileCopyRun()
{
    if (!m_done)
        Finish();
}

bool CFileCopyRun::Finish()
{
    m_done = true;
    m_doc.EndCopyRun();
    CSqlDatabase *db = m_engine->GetDatabase();
    const bool failed = m_doc.m_bCopyWriteFailed || db->FirstError().IsError();
    m_doc.m_bCopyWriteFailed = false;
    if (!failed && m_transaction && m_transaction->Commit())
        return true;
    m_transaction.reset();
    // Where no write was refused, a row of the project could not be copied:
    // the message names it rather than an empty failure of the file.
    const QString copyFailure = std::exchange(m_doc.m_strCopyFailure, QString());
    if (!db->FirstError().IsError() && !copyFailure.isEmpty()) {
        m_doc.ShowMessage(UiFormat(UiString(IDS_ROW_NOT_COPIED),
                                   {Native(m_engine->GetPath(true)), copyFailure}),
                          QString(), MSG_OK | MSG_ICONERROR);
        return false;
    }
    const QString why =
        FailureReasonText(db->FirstError().IsError() ? db->FirstError() : m_engine->LastError());
    m_doc.ShowMessage(UiFormat(UiString(IDS_FILE_NOT_WRITTEN),
                               {Native(m_engine->GetPath(true)), why}),
                      QString(), MSG_OK | MSG_ICONERROR);
    return false;
}

CSourceReadRun::CSourceReadRun(CDataEngine *engine)
{
    if (engine && engine->GetDatabase() && engine->GetDatabase()->IsOpen())
        m_transaction = engine->BeginBulk();
}

CSourceReadRun::~CSourceReadRun()
{
    if (m_transaction && m_transaction->IsActive())
        m_transaction->Commit();
}

CProjectCopyRun::CProjectCopyRun(CTalDoc &doc) : m_doc(doc), m_paneBatch(doc.GetPanes())
{
    // What is activated now comes back after a refused write.
    m_activation = doc.KeepActivation();
    m_transaction = doc.m_pEngine->BeginBulk();
    doc.m_pEngine->GetDatabase()->ClearFirstError();
    doc.m_bCopyWriteFailed = !m_transaction || !m_transaction->IsActive();
    doc.BeginCopyRun(&doc.m_store, false);
}

CProjectCopyRun::~CProjectCopyRun()
{
    if (!m_done)
        Finish();
}

bool CProjectCopyRun::Finish()
{
    m_done = true;
    m_doc.EndCopyRun();
    CSqlDatabase *db = m_doc.m_pEngine->GetDatabase();
    const bool failed = m_doc.m_bCopyWriteFailed || db->FirstError().IsError();
    m_doc.m_bCopyWriteFailed = false;
    if (!failed && m_transaction && m_transaction->Commit())
        return true;
    const QString copyFailure = std::exchange(m_doc.m_strCopyFailure, QString());
    const QString why = db->FirstError().IsError()  ? db->FirstError().message
                        : !copyFailure.isEmpty() ? copyFailure
                                                 : m_doc.m_pEngine->LastError().message;
    PutBack(why, QString());
    return false;
}

bool CProjectCopyRun::Abandon(const QString &unreadPath, const QString &why)
{
    m_done = true;
    m_doc.EndCopyRun();
    m_doc.m_bCopyWriteFailed = false;
    PutBack(why, m_doc.SecondFileUnreadable(unreadPath, why));
    return false;
}

void CProjectCopyRun::PutBack(const QString &why, const QString &message)
{
    m_transaction.reset();
    m_doc.RestoreAfterFailedWrite(why, message, &m_activation);
}

bool CTalDoc::RecountTextAndCodeCounters()
{
    if (m_bCopyWriteFailed)
        return false;
    CIdCounts perCode(m_store, TOPIC_CODEWORDS), perText(m_store, TOPIC_TEXTS);
    QHash<int, int> memosPerText;
    // Codings per code and per text, in one pass over the rows; segments the
    // retrieval made (no code) count for neither.
    if (const CTopic *codings = m_store.GetTopic(TOPIC_CODINGS)) {
        const int code = IntCellOffset(codings, CodingField::CODE);
        const int text = IntCellOffset(codings, CodingField::TEXT_ID);
        codings->ForEachRow([&](int key, const unsigned char *row) {
            const int codeId = ReadIntCell(row, code);
            if (key <= 0 || codeId == 0)
                return;
            perCode.Add(codeId);
            perText.Add(ReadIntCell(row, text));
        });
    }
    {
        CRowScanner memos(m_store, TOPIC_MEMOS, {MEMO_FIELD_TEXT});
        for (int r = 0; r < memos.GetRowCount(); ++r)
            if (const int text = memos.Get(r, 0))
                ++memosPerText[text];
    }
    // Only rows whose counters differ are read, and each is written once.
    auto recount = [this](int topic, std::initializer_list<int> fields, const auto &countOf) {
        if (m_bCopyWriteFailed)
            return;
        CIdArray stale;
        {
            CRowScanner rows(m_store, topic, fields);
            for (int r = 0; r < rows.GetRowCount(); ++r) {
                int n = 0;
                for (int field : fields) {
                    if (rows.Get(r, n++) != countOf(field, rows.GetKey(r))) {
                        stale.append(rows.GetKey(r));
                        break;
                    }
                }
            }
        }
        RowCursor row;
        for (int key : std::as_const(stale)) {
            if (!m_store.ReadRow(topic, key, row, false))
                continue;
            for (int field : fields)
                row.SetInt(field, countOf(field, key));
            if (!row.WriteRow(false, false)) {
                m_bCopyWriteFailed = true;
                break;
            }
            NotifyRowChanged(topic, key);
            // A group shows the sum of its texts' codings.
            if (topic == TOPIC_TEXTS)
                if (const int group = m_store.GetLinkedKey(TOPIC_TEXTS, key, TOPIC_TEXTGROUPS))
                    NotifyRowChanged(TOPIC_TEXTGROUPS, group);
        }
    };
    recount(TOPIC_CODEWORDS, {CODE_FIELD_CODES}, [&](int, int key) { return perCode.value(key); });
    recount(TOPIC_TEXTS, {TEXT_FIELD_CODES, TEXT_FIELD_MEMOS}, [&](int field, int key) {
        return field == TEXT_FIELD_CODES ? perText.value(key) : memosPerText.value(key);
    });
    return true;
}

bool CTalDoc::WriteExchangeFile(CDataEngine *engine, int scope, int id)
{
    if (!engine || engine->GetDataType() != QLatin1String(DATA_ROLE_EXCHANGE))
        return false;
    if (scope < EXCHANGE_SCOPE_PROJECT || scope > EXCHANGE_SCOPE_TEXT)
        return false;
    std::unique_ptr<CTopicStore> file = MakeExchangeStore(m_store);
    if (!LoadSecondStore(engine, *file))
        return false;

    CIdArray texts;
    if (scope == EXCHANGE_SCOPE_PROJECT)
        m_store.ListKeys(TOPIC_TEXTS, texts);
    else if (scope == EXCHANGE_SCOPE_TEXTGROUP)
        m_store.GetKeysByLink(TOPIC_TEXTS, TOPIC_TEXTGROUPS, id, texts);
    else if (RowExists(m_store, TOPIC_TEXTS, id))
        texts << id;

    CSourceReadRun reading(m_pEngine);
    // Where the texts hold a good part of the project's codings, their rich
    // texts are read in one pass over the file rather than key by key.
    std::unique_ptr<CStoredBlobStream> blobs;
    if (CTopic *codings = m_store.GetTopic(TOPIC_CODINGS)) {
        CIdArray ids;
        for (int text : std::as_const(texts))
            m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_TEXTS, text, ids);
        if (!ids.isEmpty() && 4 * qint64(ids.size()) >= codings->GetRowCount())
            blobs = std::make_unique<CStoredBlobStream>(m_pEngine, codings, CodingField::RTF, ids);
    }
    CFileCopyRun run(*this, engine, file.get(), true);
    m_pCopyBlobs = blobs && blobs->IsOpen() ? blobs.get() : nullptr;
    // The variables are one set for the whole file, made once.
    IdMap fieldMap;
    if (!texts.isEmpty())
        CopyVariableFields(fieldMap, &m_store, file.get(), nullptr);
    for (int text : std::as_const(texts)) {
        if (m_bCopyWriteFailed)
            break;
        IdMap codeMap;
        CopyCodeTree(0, text, codeMap, &m_store, file.get(), nullptr);
        CopyMemoCodes(text, codeMap, &m_store, file.get());
        CopyCodeMemos(codeMap, &m_store, file.get(), false, nullptr);
        if (!CopyTextAsNew(text, fieldMap, codeMap, &m_store, file.get()))
            FailCopy(UiFormat(UiString(IDS_TEXT_NOT_COPIED),
                              {m_store.GetRowText(TOPIC_TEXTS, text, false), QString::number(text)}));
    }
    m_pCopyBlobs = nullptr;
    blobs.reset();
    return run.Finish();
}

bool CTalDoc::ReadExchangeFile(CDataEngine *engine, int scope, int id)
{
    if (!engine || engine->GetDataType() != QLatin1String(DATA_ROLE_EXCHANGE))
        return false;
    if (scope < EXCHANGE_SCOPE_PROJECT || scope > EXCHANGE_SCOPE_TEXT)
        return false;
    if (!m_pEngine || !m_pExchangeUi)
        return false;
    std::unique_ptr<CTopicStore> file = MakeExchangeStore(m_store);
    CSourceReadRun reading(engine);
    if (!LoadSecondStore(engine, *file))
        return false;

    ExchangeAssignRequest request;
    request.source = file.get();
    request.project = &m_store;
    engine->GetSetupValue(QStringLiteral("SourceProject"), request.sourceProject);
    if (scope == EXCHANGE_SCOPE_PROJECT)
        m_store.ListKeys(TOPIC_TEXTS, request.candidates);
    else if (scope == EXCHANGE_SCOPE_TEXTGROUP)
        m_store.GetKeysByLink(TOPIC_TEXTS, TOPIC_TEXTGROUPS, id, request.candidates);
    else if (RowExists(m_store, TOPIC_TEXTS, id))
        request.candidates << id;
    request.flags.variables = m_options.m_bExchangeVariables;
    request.flags.codings = m_options.m_bExchangeCodings;
    request.flags.memos = m_options.m_bExchangeMemos;
    request.flags.protocol = m_options.m_bExchangeProtocol;
    if (!m_pExchangeUi->AssignTexts(request))
        return false;

    m_options.m_bExchangeVariables = request.flags.variables;
    m_options.m_bExchangeCodings = request.flags.codings;
    m_options.m_bExchangeMemos = request.flags.memos;
    m_options.m_bExchangeProtocol = request.flags.protocol;
    const ExchangeFlags flags = request.flags;

    QString text;
    QString *protocol = flags.protocol ? &text : nullptr;
    if (protocol)
        *protocol +=
            QStringLiteral("%1\r\n").arg(LocaleDateTimeText(QDateTime::currentDateTime()));

    const QSet<int> colors = CodeColorsInUse();
    CProjectCopyRun run(*this);
    IdMap codeMap;
    IdMap fieldMap;
    if (!m_bCopyWriteFailed) {
        if (flags.codings) {
            if (protocol)
                *protocol += QStringLiteral("\r\n%1:\r\n").arg(UiString(IDS_CODES));
            CopyCodeTree(0, 0, codeMap, file.get(), &m_store, protocol);
            if (flags.memos) {
                if (protocol)
                    *protocol += QStringLiteral("\r\n%1 (%2):\r\n")
                                     .arg(UiString(IDS_CODES), UiString(IDS_MEMOS));
                CopyCodeMemos(codeMap, file.get(), &m_store, false, protocol);
            }
        }
        if (flags.variables) {
            if (protocol)
                *protocol += QStringLiteral("\r\n%1:\r\n").arg(UiString(IDS_VARIABLES_ADDED));
            CopyVariableFields(fieldMap, file.get(), &m_store, protocol);
        }
        if (protocol)
            *protocol += QStringLiteral("\r\n%1:\r\n").arg(UiString(IDS_TEXTS));
        const QList<QPair<int, int>> &pairs = request.assignments;
        // Words made for the comparison alone leave the cache with their
        // batch: an import keeps no more in memory than before.
        QList<int> madeHere;
        auto dropMadeHere = [&] {
            for (int id : std::as_const(madeHere))
                m_plainTexts.Drop(id);
            madeHere.clear();
        };
        for (qsizetype i = 0; i < pairs.size(); ++i) {
            if (m_bCopyWriteFailed)
                break;
            // The words of the receiving texts the comparison reads (those
            // of the exported length) are made a batch at a time on several
            // threads.
            if (flags.codings && i % COMPARED_TEXTS_BATCH == 0) {
                dropMadeHere();
                QList<int> sameSize;
                for (qsizetype j = i; j < std::min(pairs.size(), i + COMPARED_TEXTS_BATCH); ++j)
                    if (pairs[j].second != 0 &&
                        RowSize(*file, pairs[j].first) == RowSize(m_store, pairs[j].second)) {
                        sameSize << pairs[j].second;
                        if (!m_plainTexts.Peek(pairs[j].second))
                            madeHere << pairs[j].second;
                    }
                m_plainTexts.Prefetch(sameSize);
            }
            const auto &[sourceText, projectText] = pairs[i];
            if (projectText == 0)
                continue;
            // On a changed text the codings would mark other words: they
            // come only when the user confirmed the pair.
            const ExchangeTextDifference difference =
                flags.codings
                    ? CompareExchangeText(*file, sourceText, m_store, projectText, &m_plainTexts)
                    : ExchangeTextDifference();
            // Words the comparison read need not be read again for the length.
            NoteCopyTextLength(m_store, projectText, difference.projectLength);
            const bool changed = difference.changed;
            const bool place = !changed || request.placeChanged.contains(sourceText);
            MergeTextInto(sourceText, projectText, fieldMap, codeMap, file.get(), &m_store,
                          protocol, place, changed);
            if (protocol && changed && difference.firstDifference >= 0)
                *protocol += QStringLiteral("\t\t%1\r\n").arg(UiFormat(
                    UiString(place ? IDS_CHANGED_WORDS_PLACED : IDS_CHANGED_WORDS_SKIPPED),
                    {QString::number(difference.firstDifference)}));
            else if (protocol && changed)
                *protocol += QStringLiteral("\t\t%1\r\n").arg(UiFormat(
                    UiString(place ? IDS_CHANGED_TEXT_PLACED : IDS_CHANGED_TEXT_SKIPPED),
                    {QString::number(RowSize(*file, sourceText)),
                     QString::number(RowSize(m_store, projectText))}));
            if (protocol)
                *protocol += QStringLiteral("\r\n");
        }
        dropMadeHere();
        if (flags.codings || flags.memos)
            RecountTextAndCodeCounters();
    }
    if (!run.Finish())
        return false;
    TellCopyRangeNotes(IDS_NOT_PLACED_AS_STORED);
    AdmitNewCodeColors(colors);
    // The counters were recounted after each text told the panes of its
    // change: the texts and the entries of text and code sets show the
    // final counts.
    for (const auto &[sourceText, projectText] : std::as_const(request.assignments)) {
        if (projectText == 0)
            continue;
        NotifyRowChanged(TOPIC_TEXTS, projectText);
        NotifyLinkedRowsChanged(TOPIC_TEXTLINKS, TOPIC_TEXTS, projectText);
    }
    NotifyAllSetTotals(*this);
    NotifyRowChanged(TOPIC_TEXT_ROOT, 0);
    NotifyRowChanged(TOPIC_CODE_ROOT, 0);

    if (protocol) {
        const QString protocolPath = m_pExchangeUi->ProtocolPath();
        QByteArray bytes(text.size() * 2, Qt::Uninitialized);
        qToLittleEndian<quint16>(text.utf16(), text.size(), bytes.data());
        QString error;
        if (WriteFileReplacing(protocolPath, bytes, &error))
            m_pExchangeUi->OpenProtocol(protocolPath);
        else
            ShowMessage(UiFormat(UiString(IDS_PROTOCOL_FAILED), {Native(protocolPath), error}),
                        QString(), MSG_OK | MSG_ICONWARNING);
    }
    return true;
}

bool CTalDoc::LoadSecondStore(CDataEngine *engine, CTopicStore &store, bool codingRowsLater)
{
    const QString path = engine->GetPath(true);
    if (!LoadProject(engine, &store, false, codingRowsLater)) {
        ShowMessage(SecondFileUnreadable(path, OpenFailureReason(*engine, path)), QString(),
                    MSG_OK | MSG_ICONERROR);
        return false;
    }
    QString reason;
    if (!CheckExchangeStore(store, engine, reason, codingRowsLater)) {
        ShowMessage(UiFormat(UiString(IDS_DAMAGED), {Native(path), reason}), QString(),
                    MSG_OK | MSG_ICONERROR);
        return false;
    }
    return true;
}

bool CTalDoc::WriteSecondFile(const QString &path,
                              const std::function<bool(CDataEngine *, const QString &temp)> &write)
{
    if (path.isEmpty() || !m_pEngine)
        return false;
    if (SameFile(path, m_pEngine->GetPath(true))) {
        ShowMessage(UiFormat(UiString(IDS_OWN_FILE), {Native(path)}), QString(),
                    MSG_OK | MSG_ICONWARNING);
        return false;
    }
    // A project another copy of the program holds, or its log: replacing
    // it would take that copy's work away under it.
    if (IsHeldProjectFile(path)) {
        ShowMessage(HeldFileRefusal(path), QString(), MSG_OK | MSG_ICONWARNING);
        return false;
    }
    auto notWritten = [this, &path](const QString &why) {
        ShowMessage(UiFormat(UiString(IDS_FILE_NOT_WRITTEN), {Native(path), why}), QString(),
                    MSG_OK | MSG_ICONERROR);
    };
    RemoveStaleTemporaryFiles(path);
    // The new file is made beside the chosen one and takes its place only
    // when complete: a failure or a crash leaves the old file as it was. A
    // folder that is missing or cannot be written is told by its own reason
    // before any work is done.
    QString temp;
    const int probe = CreateTemporaryBeside(path, temp);
    if (probe < 0) {
        notWritten(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ::close(probe);
    QFile::remove(temp);
    CMessageSink *previous = GetMessageSink();
    CRenamingSink renaming(previous, temp, path);
    SetMessageSink(&renaming);
    // The file is a new one: what the engine cannot write is this file's
    // failure, not that of opening a project.
    auto *engine = new CDataEngine(QString::fromLatin1(DATA_ROLE_EXCHANGE));
    // A left-over of a killed export is known by the mark the file gets as
    // it is made.
    engine->SetCreatesTemporaryFile(true);
    bool ok = engine->OpenDatabase(temp);
    if (!ok) {
        notWritten(engine->LastError().message);
    } else {
        ok = write(engine, temp);
        // The file is complete only when its log is written back: a failure
        // there (a full disk) is told here, before the file takes its name.
        const bool closed = engine->Close();
        if (ok && !closed)
            notWritten(engine->LastError().message);
        ok = ok && closed;
    }
    delete engine;
    SetMessageSink(previous);
    if (ok && IsHeldProjectFile(path)) {
        ShowMessage(HeldFileRefusal(path), QString(), MSG_OK | MSG_ICONWARNING);
        ok = false;
    }
    if (!ok) {
        RemoveDatabaseFiles(temp);
        return false;
    }
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        RemoveDatabaseFiles(temp);
        notWritten(why);
        return false;
    }
    return true;
}

QString CTalDoc::SecondFileUnreadable(const QString &path, const QString &why) const
{
    if (!m_pSecondFileWords)
        return UiFormat(UiString(IDS_UNREADABLE), {Native(path), why});
    QString text = UiFormat(UiString(m_pSecondFileWords->unreadable), {Native(path)});
    if (!why.isEmpty())
        text += QStringLiteral("\n\n") + why;
    return text;
}

bool CTalDoc::ReadSecondFile(const QString &path, const QString &role, const SecondFileWords &words,
                             const std::function<bool(CDataEngine *)> &read)
{
    if (path.isEmpty() || !m_pEngine)
        return false;
    if (SameFile(path, m_pEngine->GetPath(true))) {
        ShowMessage(UiFormat(UiString(IDS_OWN_FILE), {Native(path)}), QString(),
                    MSG_OK | MSG_ICONWARNING);
        return false;
    }
    // A file that another running copy of the program holds is in the middle
    // of its work (its log not yet written back): a copy of it would be a
    // torn project. It is refused as its file prompt refuses it.
    if (IsDatabaseFileWriteLocked(path)) {
        ShowMessage(HeldFileRefusal(path, true), QString(), MSG_OK | MSG_ICONERROR);
        return false;
    }
    const QScopedValueRollback<const SecondFileWords *> naming(m_pSecondFileWords, &words);
    // The work is done on a private copy: opening a database may change its
    // file (journal mode, schema upgrades), and the user's file stays as it is.
    // The copy lives in a work folder, which the next start removes should
    // this copy of the program be killed before it does so itself.
    // Where the copy cannot be made, the user is told of the work folder or
    // the room it lacks, not of the file, which may read soundly.
    const CWorkFolder dir;
    QString copy;
    QString why = dir.ErrorString();
    const CWorkFolder::CopyOutcome copied =
        dir.IsValid() ? dir.CopyIn(path, copy, why) : CWorkFolder::CopyOutcome::NotWritten;
    if (copied == CWorkFolder::CopyOutcome::Unreadable) {
        ShowMessage(SecondFileUnreadable(path, why), QString(), MSG_OK | MSG_ICONERROR);
        return false;
    }
    if (copied != CWorkFolder::CopyOutcome::Copied) {
        if (copied == CWorkFolder::CopyOutcome::NoRoom)
            why = TemporaryFolderFullText(QFileInfo(WorkFoldersRoot()).absolutePath(),
                                          QFileInfo(path).size() +
                                              QFileInfo(path + QStringLiteral("-wal")).size());
        else if (dir.IsValid())
            why = UiFormat(UiString(IDS_COPY_NOT_WRITTEN), {Native(dir.Path()), why});
        ShowMessage(UiFormat(UiString(IDS_NO_WORK_COPY), {Native(path)}) + QStringLiteral("\n\n") +
                        why,
                    QString(), MSG_OK | MSG_ICONERROR);
        return false;
    }
    CMessageSink *previous = GetMessageSink();
    CRenamingSink renaming(previous, copy, path);
    SetMessageSink(&renaming);
    // The user's file is not the one opened: its log is not moved aside.
    CDataEngine *engine = OpenProjectFile(copy, role, false, &words);
    bool ok = false;
    if (engine) {
        if (engine->GetDataType() != role)
            ShowMessage(UiFormat(UiString(words.otherKind), {Native(copy)}), QString(),
                        MSG_OK | MSG_ICONWARNING);
        else
            ok = read(engine);
        engine->Close();
        delete engine;
    }
    SetMessageSink(previous);
    return ok;
}

bool CTalDoc::ExportExchangeFile(const QString &path, int scope, int id)
{
    return WriteSecondFile(path, [&](CDataEngine *engine, const QString &temp) {
        bool ok = engine->SetSetupValue(QStringLiteral("SourceProject"), m_pEngine->GetPath(true));
        if (ok && scope == EXCHANGE_SCOPE_TEXT)
            ok = engine->SetSetupValue(QStringLiteral("SourceText"),
                                       m_store.GetRowText(TOPIC_TEXTS, id, false));
        if (ok && scope == EXCHANGE_SCOPE_TEXTGROUP)
            ok = engine->SetSetupValue(QStringLiteral("SourceTextgroup"),
                                       m_store.GetRowText(TOPIC_TEXTGROUPS, id, false));
        if (!ok)
            ShowMessage(UiFormat(UiString(IDS_FILE_NOT_WRITTEN),
                                 {Native(temp), engine->LastError().message}),
                        QString(), MSG_OK | MSG_ICONERROR);
        return ok && WriteExchangeFile(engine, scope, id);
    });
}

bool CTalDoc::ImportExchangeFile(const QString &path, int scope, int id)
{
    const SecondFileWords words{IDS_EXCHANGE_NOT_READ, IDS_NOT_EXCHANGE, IDS_NOT_EXCHANGE};
    return ReadSecondFile(path, QString::fromLatin1(DATA_ROLE_EXCHANGE), words,
                          [&](CDataEngine *engine) { return ReadExchangeFile(engine, scope, id); });
}
