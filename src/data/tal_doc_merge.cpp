// Teamwork files (a code system with its code memos passed between
// projects) and the merge of a whole second project into the open one.

#include "data/tal_doc.h"

#include "data/coding_fields.h"
#include "data/data_engine.h"
#include "data/exchange_store.h"
#include "data/field_def.h"
#include "data/id_map.h"
#include "data/message_sink.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/pane_records.h"
#include "data/row_cursor.h"
#include "data/topic.h"
#include "data/topic_ids.h"
#include "platform/sql_database.h"
#include "platform/sql_dynaset.h"
#include "platform/sql_transaction.h"
#include "platform/ui_strings.h"

#include <QDir>
#include <QFileInfo>
#include <QScopedValueRollback>

#include <memory>

namespace
{
constexpr int IDS_MERGING = 57783;
constexpr int IDS_NOT_TEAMWORK = 102418; // %s is not a teamwork file
constexpr int IDS_NOT_PROJECT = 102419;  // %s is not a project (an exchange or teamwork file)
constexpr int IDS_NOT_A_PROJECT_FILE = 101951; // %s is not a project file
constexpr int IDS_TEAMWORK_NOT_READ = 102423;  // the teamwork file %s could not be read
constexpr int IDS_MERGED_NOT_READ = 102424;    // the project %s could not be read for the merge
// Rows of a merged project that its first opening's corrections brought into
// their texts, and what the merge itself could not place where it stood.
constexpr int IDS_CORRECTED_AS_OPENED = 183515; // the project

QString Native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// How far the codings of each text reach (the larger of the start and the
// end of each), asked of the file: the store of a merged project holds no
// coding rows. Damaged values were refused by the check before.
QHash<int, qint64> CodingReachInFile(CDataEngine &engine, const CTopicStore &store)
{
    QHash<int, qint64> reach;
    const CTopic *codings = store.GetTopic(TOPIC_CODINGS);
    CSqlDatabase *db = engine.GetDatabase();
    if (!codings || !db)
        return reach;
    auto column = [&](int field) {
        const FieldDef *def = codings->FindField(field);
        return def ? CSqlDatabase::QuoteName(def->m_source) : QString();
    };
    const QString table = CSqlDatabase::QuoteName(codings->GetSource());
    const QString text = column(CodingField::TEXT_ID), start = column(CodingField::START_CHAR),
                  finish = column(CodingField::FINISH_CHAR);
    if (table.isEmpty() || text.isEmpty() || start.isEmpty() || finish.isEmpty())
        return reach;
    CSqlDynaset rows(db);
    if (!rows.Open(QStringLiteral("SELECT %1, max(max(ifnull(%2,0), ifnull(%3,0))) FROM %4 GROUP "
                                  "BY %1;")
                       .arg(text, start, finish, table)))
        return reach;
    for (; !rows.IsEOF(); rows.MoveNext())
        reach.insert(int(rows.GetValueAt(0).ToInt()), rows.GetValueAt(1).ToInt());
    return reach;
}

// While the merge command runs: its question whether to replace code memos,
// for MergeProject to ask once the other project has been read and checked.
const std::function<bool()> *g_askReplaceCodeMemos = nullptr;

} // namespace

bool CTalDoc::WriteTeamworkFile(CDataEngine *engine)
{
    if (!engine || engine->GetDataType() != QLatin1String(DATA_ROLE_EXCHANGE))
        return false;
    std::unique_ptr<CTopicStore> file = MakeExchangeStore(m_store);
    if (!LoadSecondStore(engine, *file))
        return false;
    CFileCopyRun run(*this, engine, file.get());
    IdMap codeMap;
    CopyCodeTree(0, -1, codeMap, &m_store, file.get(), nullptr);
    CopyCodeMemos(codeMap, &m_store, file.get(), false, nullptr);
    return run.Finish();
}

bool CTalDoc::ReadTeamworkFile(CDataEngine *engine)
{
    if (!engine || engine->GetDataType() != QLatin1String(DATA_ROLE_EXCHANGE) || !m_pEngine)
        return false;
    std::unique_ptr<CTopicStore> file = MakeExchangeStore(m_store);
    if (!LoadSecondStore(engine, *file))
        return false;
    const QSet<int> colors = CodeColorsInUse();
    CProjectCopyRun run(*this);
    IdMap codeMap;
    CopyCodeTree(0, -1, codeMap, file.get(), &m_store, nullptr);
    CopyCodeMemos(codeMap, file.get(), &m_store, false, nullptr);
    if (!run.Finish())
        return false;
    AdmitNewCodeColors(colors);
    // The codes keep the order the user gave them: the new ones were told
    // to the trees as they came, after the others, and no sort by name
    // takes that order away.
    NotifyRowChanged(TOPIC_CODE_ROOT, 0);
    NotifyAllSetTotals(*this);
    return true;
}

bool CTalDoc::CorrectSecondProject(CDataEngine *engine, QStringList &notes)
{
    if (!HasPendingCorrections(engine))
        return true;
    bool taken = false;
    QString why;
    {
        CTalDoc other;
        other.SetMessageSink(GetMessageSink());
        // Its own store only: the engine's hooks stay those of its owner.
        const bool loaded = other.LoadProject(engine, &other.m_store, false);
        // Damage is refused as the file holds it: a correction that reads a
        // value no better than as 0 and writes it back does not hide it.
        if (loaded && !SecondStoreSound(engine, other.m_store, true)) {
            other.m_store.ClearAll();
            other.m_store.SetEngine(nullptr);
            return false;
        }
        if (loaded) {
            other.m_pEngine = engine;
            other.m_bOpening = true;
            engine->GetDatabase()->ClearFirstError();
            other.CorrectStoredRows(false, [](int, const std::function<void()> &run) { run(); });
            const CSqlError &first = engine->GetDatabase()->FirstError();
            taken = !other.m_bOpenWriteFailed && !first.IsError();
            why = other.m_bOpenWriteFailed ? other.m_strOpenWriteFailure : first.message;
            notes = other.m_copyRangeNotes;
            other.m_bOpening = false;
        } else {
            why = OpenFailureReason(*engine, engine->GetPath(true));
        }
        // The engine is its owner's to close.
        other.m_store.ClearAll();
        other.m_store.SetEngine(nullptr);
        other.m_pEngine = nullptr;
    }
    if (!taken)
        ShowMessage(SecondFileUnreadable(engine->GetPath(true), why), QString(),
                    MSG_OK | MSG_ICONERROR);
    return taken;
}

bool CTalDoc::MergeProject(CDataEngine *engine, bool replaceCodeMemos)
{
    if (!engine || engine->GetDataType() != QLatin1String(DATA_ROLE_MAIN) || !m_pEngine)
        return false;
    // A project this program never opened holds what its first opening
    // corrects (positions, paragraphs, sizes): it is merged corrected.
    QStringList corrected;
    if (!CorrectSecondProject(engine, corrected))
        return false;
    const CTopicStore nobody; // the other project's store has no user
    std::unique_ptr<CTopicStore> other = MakeExchangeStore(nobody);
    CSourceReadRun reading(engine);
    // The codings are read from the file once, as they are copied.
    if (!LoadSecondStore(engine, *other, true))
        return false;
    // The merge command asks its question only now, for a project that can
    // be merged: a file that is refused asks nothing.
    if (g_askReplaceCodeMemos && *g_askReplaceCodeMemos)
        replaceCodeMemos = (*g_askReplaceCodeMemos)();
    SetProgressText(UiString(IDS_MERGING));
    const QSet<int> colors = CodeColorsInUse();
    CProjectCopyRun run(*this);
    IdMap codeMap, fieldMap, textMap, groupMap, memoMap;
    m_pCopyMemoMap = &memoMap;
    // The texts are judged against their codings too, which the store holds
    // no rows of.
    m_copySourceReach = CodingReachInFile(*engine, *other);
    CopyCodeTree(0, 0, codeMap, other.get(), &m_store, nullptr);
    CopyCodeMemos(codeMap, other.get(), &m_store, replaceCodeMemos, nullptr);
    CopyVariableFields(fieldMap, other.get(), &m_store, nullptr);
    CopyTextGroups(textMap, groupMap, fieldMap, codeMap, other.get(), &m_store);
    if (!CopyCodingsFromFile(engine, textMap, codeMap, other.get())) {
        m_pCopyMemoMap = nullptr;
        m_copySourceReach.clear();
        return run.Abandon(engine->GetPath(true),
                           OpenFailureReason(*engine, engine->GetPath(true)));
    }
    CopyTextSets(textMap, other.get(), &m_store);
    CopyTextOwnMemos(textMap, codeMap, other.get(), &m_store);
    CopyGroupMemos(groupMap, codeMap, other.get(), &m_store);
    m_pCopyMemoMap = nullptr;
    m_copySourceReach.clear();
    // The texts' memo counters follow the memos that came with them.
    RecountTextAndCodeCounters();
    if (!run.Finish())
        return false;
    if (!corrected.isEmpty()) {
        m_copyRangeNotes = corrected + m_copyRangeNotes;
        TellCopyRangeNotes(IDS_CORRECTED_AS_OPENED, Native(engine->GetPath(true)));
    } else {
        TellCopyRangeNotes();
    }
    TellUnreadableSourceTexts(engine->GetPath(true));
    AdmitNewCodeColors(colors);
    NotifyAllSetTotals(*this);
    NotifyRowChanged(TOPIC_TEXT_ROOT, 0);
    NotifyRowChanged(TOPIC_CODE_ROOT, 0);
    return true;
}

bool CTalDoc::CopyTextGroups(IdMap &textMap, IdMap &groupMap, IdMap &fieldMap, IdMap &codeMap,
                             CTopicStore *source, CTopicStore *target)
{
    if (!source || !target || m_bCopyWriteFailed)
        return false;
    const bool own = target == &m_store;
    CopyGroupTexts(0, 0, textMap, fieldMap, codeMap, source, target);
    CIdArray groups;
    source->ListKeys(TOPIC_TEXTGROUPS, groups);
    RowCursor row;
    RowCursor newRow;
    for (int groupId : std::as_const(groups)) {
        if (m_bCopyWriteFailed)
            break;
        if (!source->ReadRow(TOPIC_TEXTGROUPS, groupId, row, false) ||
            !target->NewRow(TOPIC_TEXTGROUPS, newRow, 0))
            continue;
        newRow.SetInt(GROUP_FIELD_STATE, row.GetInt(GROUP_FIELD_STATE));
        newRow.SetText(GROUP_FIELD_NAME, row.GetText(GROUP_FIELD_NAME));
        newRow.SetInt(GROUP_FIELD_MEMO_ID, 0);
        const int newId = newRow.GetKey();
        if (!WriteNewRow(*target, TOPIC_TEXTGROUPS, newRow, false)) {
            m_bCopyWriteFailed = true;
            break;
        }
        groupMap.Set(groupId, newId);
        if (own)
            m_panes.NotifyObjectInserted(TOPIC_TEXTGROUPS, newId, -1, TOPIC_TEXT_ROOT, 0, false);
        CopyGroupTexts(groupId, newId, textMap, fieldMap, codeMap, source, target);
    }
    return true;
}

bool CTalDoc::CopyTextSets(IdMap &textMap, CTopicStore *source, CTopicStore *target)
{
    if (!source || !target || m_bCopyWriteFailed)
        return false;
    const bool own = target == &m_store;
    CIdArray sets;
    source->ListKeys(TOPIC_TEXTSETS, sets);
    RowCursor row;
    RowCursor newRow;
    for (int setId : std::as_const(sets)) {
        if (m_bCopyWriteFailed)
            break;
        if (!source->ReadRow(TOPIC_TEXTSETS, setId, row, false) ||
            !target->NewRow(TOPIC_TEXTSETS, newRow, 0))
            continue;
        newRow.SetInt(GROUP_FIELD_STATE, row.GetInt(GROUP_FIELD_STATE));
        newRow.SetText(GROUP_FIELD_NAME, row.GetText(GROUP_FIELD_NAME));
        newRow.SetInt(GROUP_FIELD_MEMO_ID, 0);
        const int newId = newRow.GetKey();
        if (!WriteNewRow(*target, TOPIC_TEXTSETS, newRow, false)) {
            m_bCopyWriteFailed = true;
            break;
        }
        if (own)
            m_panes.NotifyObjectInserted(TOPIC_TEXTSETS, newId, -1, TOPIC_SET_ROOT, 0, false);
        CopySetMembers(setId, newId, textMap, source, target);
    }
    return true;
}

bool CTalDoc::CopySetMembers(int sourceSetId, int targetSetId, IdMap &textMap, CTopicStore *source,
                             CTopicStore *target)
{
    if (!source || !target || m_bCopyWriteFailed)
        return false;
    CIdArray links;
    source->GetKeysByLink(TOPIC_TEXTLINKS, TOPIC_TEXTSETS, sourceSetId, links);
    QList<int> added;
    RowCursor row;
    RowCursor newRow;
    for (int linkId : std::as_const(links)) {
        if (!source->ReadRow(TOPIC_TEXTLINKS, linkId, row, false))
            continue;
        // A member whose text did not come along would name no text.
        int text = 0;
        if (!textMap.Lookup(row.GetInt(SETLINK_FIELD_MEMBER), text) || text == 0)
            continue;
        if (!target->NewRow(TOPIC_TEXTLINKS, newRow, 0))
            continue;
        newRow.SetInt(SETLINK_FIELD_INDEX, row.GetInt(SETLINK_FIELD_INDEX));
        newRow.SetInt(SETLINK_FIELD_SET, targetSetId);
        newRow.SetInt(SETLINK_FIELD_MEMBER, text);
        const int newId = newRow.GetKey();
        if (!WriteNewRow(*target, TOPIC_TEXTLINKS, newRow, false)) {
            m_bCopyWriteFailed = true;
            break;
        }
        added << newId;
    }
    if (target == &m_store && !added.isEmpty()) {
        m_panes.NotifyObjectsAdded(TOPIC_TEXTLINKS, added, TOPIC_TEXTSETS, targetSetId);
        NotifyRowChanged(TOPIC_TEXTSETS, targetSetId);
        NotifyRowChanged(TOPIC_SET_ROOT, 0);
    }
    return true;
}

bool CTalDoc::CopyOwnMemos(bool groups, IdMap &ownerMap, IdMap &codeMap, CTopicStore *source,
                           CTopicStore *target)
{
    if (!source || !target || m_bCopyWriteFailed)
        return false;
    const int ownerTopic = groups ? TOPIC_TEXTGROUPS : TOPIC_TEXTS;
    const int memoField = groups ? GROUP_FIELD_MEMO_ID : TEXT_FIELD_MEMO_ID;
    const bool own = target == &m_store;
    RowCursor row;
    RowCursor owner;
    RowCursor newRow;
    CIdArray memos;
    source->ListKeys(TOPIC_MEMOS, memos);
    for (int memoId : std::as_const(memos)) {
        if (m_bCopyWriteFailed)
            break;
        if (!source->ReadRow(TOPIC_MEMOS, memoId, row, false))
            continue;
        const int sourceOwner = row.GetInt(groups ? MEMO_FIELD_GROUP : MEMO_FIELD_TEXT);
        // A memo of a text carries its text's group as well: a group's own
        // memo is the one of that group that belongs to no text or code.
        const bool otherOwner =
            groups && (row.GetInt(MEMO_FIELD_TEXT) != 0 || row.GetInt(MEMO_FIELD_CODE) != 0);
        int targetOwner = 0;
        if (sourceOwner == 0 || otherOwner || row.GetInt(MEMO_FIELD_POS) != -1 ||
            !ownerMap.Lookup(sourceOwner, targetOwner) ||
            !target->ReadRow(ownerTopic, targetOwner, owner, false) ||
            owner.GetInt(memoField) != 0)
            continue;
        // A text's own memo came along with the text's memos: that copy
        // becomes its memo, so it is not there twice.
        int copyId = 0;
        if (!(m_pCopyMemoMap && m_pCopyMemoMap->Lookup(memoId, copyId) &&
              RowExists(*target, TOPIC_MEMOS, copyId))) {
            MemoRow memo;
            if (!source->ReadRow(TOPIC_MEMOS, memoId, row, true) || !memo.ReadFrom(row) ||
                !target->NewRow(TOPIC_MEMOS, newRow, 0))
                continue;
            MemoRow copy;
            copy.ReadFrom(newRow);
            copy.CopyFrom(memo);
            copy.textId = groups ? 0 : targetOwner;
            // A text's memo carries the text's group, as the other memos of
            // the text do.
            copy.groupId = groups ? targetOwner : owner.GetInt(TEXT_FIELD_GROUP);
            copy.setId = 0;
            copy.codeId = 0;
            for (int i = 0; i < copy.GetCodeCount(); ++i)
                copy.SetCode(i, codeMap.Value(copy.GetCode(i)));
            copy.WriteTo(newRow);
            copyId = newRow.GetKey();
            if (!WriteNewRow(*target, TOPIC_MEMOS, newRow, true)) {
                m_bCopyWriteFailed = true;
                break;
            }
            if (own)
                m_panes.NotifyObjectInserted(TOPIC_MEMOS, copyId, -1, ownerTopic, targetOwner, false);
        }
        owner.SetInt(memoField, copyId);
        if (!owner.WriteRow(false, false)) {
            m_bCopyWriteFailed = true;
            break;
        }
        if (own)
            NotifyRowChanged(ownerTopic, targetOwner);
    }
    return true;
}

bool CTalDoc::CopyTextOwnMemos(IdMap &textMap, IdMap &codeMap, CTopicStore *source,
                               CTopicStore *target)
{
    return CopyOwnMemos(false, textMap, codeMap, source, target);
}

bool CTalDoc::CopyGroupMemos(IdMap &groupMap, IdMap &codeMap, CTopicStore *source,
                             CTopicStore *target)
{
    return CopyOwnMemos(true, groupMap, codeMap, source, target);
}

// -- the commands' file work --

bool CTalDoc::ExportTeamworkFile(const QString &path)
{
    return WriteSecondFile(path, [this](CDataEngine *engine, const QString &) {
        return WriteTeamworkFile(engine);
    });
}

bool CTalDoc::ImportTeamworkFile(const QString &path)
{
    const SecondFileWords words{IDS_TEAMWORK_NOT_READ, IDS_NOT_TEAMWORK, IDS_NOT_TEAMWORK};
    return ReadSecondFile(path, QString::fromLatin1(DATA_ROLE_EXCHANGE), words,
                          [this](CDataEngine *engine) { return ReadTeamworkFile(engine); });
}

bool CTalDoc::MergeProjectFile(const QString &path, const std::function<bool()> &askReplace)
{
    const SecondFileWords words{IDS_MERGED_NOT_READ, IDS_NOT_A_PROJECT_FILE, IDS_NOT_PROJECT};
    return ReadSecondFile(path, QString::fromLatin1(DATA_ROLE_MAIN), words,
                          [this, &askReplace](CDataEngine *engine) {
                              const QScopedValueRollback<const std::function<bool()> *> asking(
                                  g_askReplaceCodeMemos, &askReplace);
                              return MergeProject(engine, false);
                          });
}
