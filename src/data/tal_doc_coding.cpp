// Coding: inserting codings, the coding actions that can be listed and undone,
// pasting codings onto another code, and links between text passages.

#include "data/tal_doc.h"

#include "data/coding_fields.h"
#include "data/coding_snapshot.h"
#include "data/data_engine.h"
#include "data/deferred_row_writes.h"
#include "data/message_sink.h"
#include "data/object_rows.h"
#include "data/object_transaction.h"
#include "data/packed_blob.h"
#include "data/pane_records.h"
#include "data/retrieval_engine.h"
#include "data/row_cursor.h"
#include "data/topic.h"
#include "platform/sql_database.h"
#include "platform/ui_strings.h"

#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{

enum class InsertOutcome { Refused, Identical, Inserted };

// The undo of an action could not give back codings it had replaced: their
// ranges no longer lie in their texts.
constexpr int IDS_REPLACED_CODING_LEFT_OUT = 179100;
constexpr int IDS_REPLACED_CODINGS_LEFT_OUT = 179101; // %s: how many

// Hands the record's bytes to the row's blob cell; the record keeps none.
void SetBlob(RowCursor &row, int fieldId, QByteArray &bytes)
{
    SetRowBlob(row, fieldId, bytes);
    bytes = QByteArray();
}

// Bumps an integer counter of a row and writes it through.
void BumpCounter(RowCursor &row, int fieldId, int by)
{
    row.SetInt(fieldId, row.GetInt(fieldId) + by);
}

struct CodingAction {
    int id;
    int codeId; // the code of the action's first coding in row order
    int count;
};

// The `count` latest coding actions, latest first, from one pass over the
// codings (a pass per action costs too much on large projects).
std::vector<CodingAction> LatestCodingActions(const CTopicStore &store, int count)
{
    std::vector<CodingAction> actions;
    if (count <= 0)
        return actions;
    std::unordered_map<int, size_t> at;
    CRowScanner codings(store, TOPIC_CODINGS, {CodingField::ACTION, CodingField::CODE});
    for (int r = 0; r < codings.GetRowCount(); ++r) {
        const int action = codings.Get(r, 0);
        if (action <= 0)
            continue;
        auto [it, added] = at.try_emplace(action, actions.size());
        if (added)
            actions.push_back({action, codings.Get(r, 1), 0});
        ++actions[it->second].count;
    }
    const size_t kept = std::min(actions.size(), size_t(count));
    std::partial_sort(actions.begin(), actions.begin() + long(kept), actions.end(),
                      [](const CodingAction &a, const CodingAction &b) { return a.id > b.id; });
    actions.resize(kept);
    return actions;
}

} // namespace

// The coding of the code in the text that a new coding of start..finish
// replaces: the first one (row order) that lies inside the range or contains
// it; 0 when none, or when one covers exactly the range (`identical`). The
// exact one wins wherever it stands: a range that is already coded is that
// coding, even when a coding nested in it comes first.
// `edited` gives the codings' ranges in a text being edited (see
// CTalDoc::m_editedCodingRange); the new range is one of that text too.
// The codings a run has made itself (`runAction`'s, or those in `runCodings`)
// are never replaced by another of its passages, however they nest: only an
// identical range of `runAction`'s is refused. Those in `runCodings` (a
// move's) do not count at all: twins moved together arrive together.
static int FindReplacedCoding(const CTopicStore &store, int codeId, int textId, int start,
                              int finish, bool &identical,
                              const std::function<int(int, int &, int &)> *edited = nullptr,
                              int runAction = 0, const QSet<int> *runCodings = nullptr)
{
    identical = false;
    const CTopic *codings = store.GetTopic(TOPIC_CODINGS);
    if (!codings)
        return 0;
    const int codeField = IntCellOffset(codings, CodingField::CODE);
    const int startField = IntCellOffset(codings, CodingField::START_CHAR);
    const int finishField = IntCellOffset(codings, CodingField::FINISH_CHAR);
    const int actionField = IntCellOffset(codings, CodingField::ACTION);
    if (codeField < 0 || startField < 0 || finishField < 0)
        return 0;
    // The text's rows are read in place: autocoding asks this for every
    // passage it codes.
    int found = 0;
    codings->ForEachLinkedRow(TOPIC_TEXTS, textId, [&](int id, const unsigned char *row) {
        if (identical || ReadIntCell(row, codeField) != codeId ||
            (runCodings && runCodings->contains(id)))
            return;
        int s = ReadIntCell(row, startField), f = ReadIntCell(row, finishField);
        if (edited && (*edited)(id, s, f) < 0)
            return; // its words are gone; editing's end deletes it
        if (s == start && f == finish)
            identical = true;
        else if (found == 0 && ((s >= start && f <= finish) || (start >= s && finish <= f)) &&
                 !(runAction > 0 && actionField >= 0 &&
                   ReadIntCell(row, actionField) == runAction))
            found = id;
    });
    return identical ? 0 : found;
}

// Counts a coding just written into its code, its text and the code's text
// variable, and tells the panes; true when it joins the current retrieval.
static bool CountAddedCoding(CTalDoc &doc, int id, int codeId, int textId, int weight)
{
    CTopicStore &store = doc.GetStore();
    CPaneRegistry &panes = doc.GetPanes();
    bool join = false;
    panes.NotifyObjectInserted(TOPIC_CODINGS, id, 0, TOPIC_TEXTS, textId, true);
    panes.NotifyObjectInserted(TOPIC_CODINGS, id, 0, TOPIC_CODEWORDS, codeId, true);

    bool codeActive = false;
    int codeParent = 0, codeVariable = 0;
    RowCursor code;
    if (store.ReadRow(TOPIC_CODEWORDS, codeId, code, false)) {
        BumpCounter(code, CodeField::CODES, 1);
        codeActive = (code.GetInt(CodeField::STATE) & ROW_STATE_ACTIVE) != 0;
        codeParent = code.GetInt(CodeField::PARENT);
        codeVariable = code.GetInt(CodeField::VARIABLE);
        code.WriteRow(false, false);
        panes.NotifyObjectChanged(TOPIC_CODEWORDS, codeId);
        doc.NotifyCodesetsOfCode(codeId);
    }

    bool textActive = false;
    RowCursor text;
    if (textId != 0 && store.ReadRow(TOPIC_TEXTS, textId, text, false)) {
        BumpCounter(text, TextField::CODES, 1);
        textActive = (text.GetInt(TextField::STATE) & ROW_STATE_ACTIVE) != 0;
        const int group = text.GetInt(TextField::GROUP);
        FieldCell variable;
        if (codeVariable != 0 && text.GetField(codeVariable, variable) && variable.IsBound() &&
            variable.m_type == FIELD_TYPE_INT) {
            variable.SetInt(variable.GetInt() + 1);
            text.WriteRow(false, true); // the variable's stored value too
        } else {
            text.WriteRow(false, false);
        }
        panes.NotifyObjectChanged(TOPIC_TEXTS, textId);
        panes.NotifyObjectChanged(TOPIC_TEXTGROUPS, group);
    }

    const CProjectOptions &options = doc.m_options;
    if (textActive) {
        const bool codeTakesPart =
            codeActive ||
            (options.m_bIncludeSubcodes && doc.IsCodeOrAncestorActivated(codeParent)) ||
            codeId == ModeCodeSlot(options);
        const bool weightPasses =
            !options.m_bWeightFilter ||
            (options.m_nWeightMin <= weight && weight <= options.m_nWeightMax);
        join = codeTakesPart && weightPasses;
    }

    CIdArray links;
    if (textId != 0)
        store.GetKeysByLink(TOPIC_TEXTLINKS, TOPIC_TEXTS, textId, links);
    for (int link : links) {
        panes.NotifyObjectChanged(TOPIC_TEXTLINKS, link);
        panes.NotifyObjectChanged(TOPIC_TEXTSETS,
                                  store.GetLinkedKey(TOPIC_TEXTLINKS, link, TOPIC_TEXTSETS));
    }
    panes.NotifyObjectChanged(TOPIC_TEXT_ROOT, 0);
    if (!links.isEmpty())
        panes.NotifyObjectChanged(TOPIC_SET_ROOT, 0);
    panes.NotifyObjectChanged(TOPIC_CODE_ROOT, 0);
    return join;
}

// The body of InsertCoding, telling apart a refusal from an identical coding.
// A run without an action of its own collects its codings in `runCodings`.
// A move (`runCodings` given) brings the coding's comment along: its source
// goes, and what the user wrote on it must not go with it. Author and date
// are those of the move, as for every coding made.
static InsertOutcome InsertCodingRow(CTalDoc &doc, CodingRow &record, int &actionId, bool *added,
                                     bool &join, QSet<int> *runCodings = nullptr)
{
    CTopicStore &store = doc.GetStore();
    join = false;
    if (added)
        *added = false;
    // Codings without a code are the retrieval's own result rows, which the
    // next retrieval deletes: such a coding would be lost.
    if (record.codeId == 0)
        return InsertOutcome::Refused;
    if (!doc.StoreEditedWordsOf(record.textId)) {
        record.text = QByteArray();
        return InsertOutcome::Refused;
    }

    // The coding that the new one replaces goes only once the new one is
    // safely written, so that a refused write loses nothing.
    bool identical = false;
    const int replacedId = FindReplacedCoding(
        store, record.codeId, record.textId, record.startChar, record.finishChar, identical,
        doc.EditedRangesOf(record.textId), std::max(actionId, 0), runCodings);
    const bool replaced = replacedId != 0;
    if (identical) {
        join = true;
        return InsertOutcome::Identical;
    }

    // The row, what it replaces and the counters are one write.
    CBulkWriteScope write(doc);
    const quint64 stampBefore = doc.CodingsStamp();
    RowCursor row;
    if (!store.NewRow(TOPIC_CODINGS, row, 0)) {
        record.text = QByteArray();
        return InsertOutcome::Refused;
    }
    const int id = row.GetKey();
    int action = actionId;
    if (action == 0)
        actionId = action = id; // this coding starts a new action
    else if (action == -1)
        action = 0;

    row.SetInt(CodingField::ACTION, action);
    row.SetInt(CodingField::TYPE, doc.GetCodeColorValue(record.codeId));
    row.SetInt(CodingField::TEXT_ID, record.textId);
    row.SetInt(CodingField::CODE, record.codeId);
    row.SetInt(CodingField::START_CHAR, record.startChar);
    row.SetInt(CodingField::FINISH_CHAR, record.finishChar);
    row.SetInt(CodingField::START_PARA, record.startPara);
    row.SetInt(CodingField::FINISH_PARA, record.finishPara);
    row.SetInt(CodingField::WEIGHT, record.weight);
    SetBlob(row, CodingField::RTF, record.text);
    row.SetText(CodingField::PREVIEW, record.preview.left(FIELD_TEXT_CHARS));
    row.SetText(CodingField::AUTHOR, store.GetUserName().left(FIELD_TEXT_CHARS));
    SetRowDateNow(row, CodingField::DATE);
    if (runCodings)
        row.SetText(CodingField::COMMENT, record.comment.left(FIELD_TEXT_CHARS));
    if (record.textId != 0)
        row.SetInt(CodingField::GROUP, doc.GetTextGroupId(record.textId));
    if (!WriteNewRow(store, TOPIC_CODINGS, row, true))
        return InsertOutcome::Refused;
    if (runCodings)
        runCodings->insert(id);
    doc.KeepLatestActionAfterAdd(stampBefore, id, action, record.codeId);
    if (actionId == id)
        doc.ForgetReplacedCodings(action);
    // What the new coding replaces is kept for the undo of its action; a
    // coding that cannot be kept stays where it is.
    const bool replacedGone = replaced && doc.KeepReplacedCoding(action, replacedId) &&
                              doc.DeleteObject(TOPIC_CODINGS, replacedId);
    join = CountAddedCoding(doc, id, record.codeId, record.textId, record.weight);
    if (!write.Commit()) {
        join = false;
        return InsertOutcome::Refused;
    }
    if (added && !replacedGone)
        *added = true;
    return InsertOutcome::Inserted;
}

namespace
{
// A coding was not made: its code, or its text, is no longer in the project.
constexpr int IDS_CODING_CODE_GONE = 179600;
constexpr int IDS_CODING_TEXT_GONE = 179601;
} // namespace

bool CTalDoc::InsertCoding(CodingRow &record, int &actionId, int, bool *added, bool *replaced)
{
    // A window made before a deletion can still name the code or the text it
    // showed; a coding of either would belong to nothing. The user hears of
    // it once per command, however many passages the command codes.
    const bool codeGone = record.codeId != 0 && !RowExists(m_store, TOPIC_CODEWORDS, record.codeId);
    if (codeGone || (record.codeId != 0 && !RowExists(m_store, TOPIC_TEXTS, record.textId))) {
        static quint64 toldInCommand = 0;
        const quint64 command = CCommandScope::UnderWay() ? CCommandScope::Serial() : 0;
        if (command == 0 || command != toldInCommand)
            ShowMessage(UiString(codeGone ? IDS_CODING_CODE_GONE : IDS_CODING_TEXT_GONE), QString(),
                        MSG_OK | MSG_ICONWARNING);
        toldInCommand = command;
        if (added)
            *added = false;
        if (replaced)
            *replaced = false;
        return false;
    }
    bool join = false;
    bool fresh = false;
    const InsertOutcome outcome = InsertCodingRow(*this, record, actionId, &fresh, join);
    if (added)
        *added = fresh;
    // Written but not counted as added: it took the place of a coding of the
    // same code inside or around it.
    if (replaced)
        *replaced = outcome == InsertOutcome::Inserted && !fresh;
    return join;
}

const std::function<int(int, int &, int &)> *CTalDoc::EditedRangesOf(int textId) const
{
    return textId != 0 && textId == m_nOpenTextId && m_editedCodingRange ? &m_editedCodingRange
                                                                          : nullptr;
}

bool CTalDoc::StoreEditedWordsOf(int textId)
{
    // A position among words the project does not have would stand on other
    // words should those never come (given up, or the program ended).
    return textId == 0 || textId != m_nOpenTextId || !m_storeEditedWords || m_storeEditedWords();
}

int CTalDoc::GetCodeColorValue(int codeId) const
{
    if (codeId == 0)
        return 0;
    RowCursor row;
    if (!const_cast<CTopicStore &>(m_store).ReadRow(TOPIC_CODEWORDS, codeId, row, false))
        return 0;
    return row.GetInt(CodeField::TYPE);
}

int CTalDoc::GetTextGroupId(int textId) const
{
    return m_store.GetLinkedKey(TOPIC_TEXTS, textId, TOPIC_TEXTGROUPS);
}

int CTalDoc::FindPrevCodingAction(int &codeId, int below) const
{
    codeId = 0;
    const CTopic *topic = m_store.GetTopic(TOPIC_CODINGS);
    if (topic == nullptr)
        return 0;
    const bool latest = below == 0;
    if (latest && m_latestAction.stamp == topic->GetChangeStamp()) {
        codeId = m_latestAction.codeId;
        return m_latestAction.action;
    }
    const int actionAt = IntCellOffset(topic, CodingField::ACTION);
    const int codeAt = IntCellOffset(topic, CodingField::CODE);
    int best = 0;
    int bestKey = 0;
    topic->ForEachRow([&](int key, const unsigned char *row) {
        if (key <= 0)
            return;
        const int action = ReadIntCell(row, actionAt);
        if ((latest || action < below) && action > best) {
            best = action;
            bestKey = key;
            codeId = ReadIntCell(row, codeAt);
        }
    });
    if (latest)
        m_latestAction = {topic->GetChangeStamp(), best, codeId, bestKey};
    return best;
}

quint64 CTalDoc::CodingsStamp() const
{
    const CTopic *topic = m_store.GetTopic(TOPIC_CODINGS);
    return topic ? topic->GetChangeStamp() : 0;
}

void CTalDoc::KeepLatestActionAfterAdd(quint64 before, int key, int action, int codeId)
{
    if (before == 0 || m_latestAction.stamp != before)
        return;
    // A new row comes last: it is the latest action's first coding only when
    // it starts a later action.
    if (action > m_latestAction.action) {
        m_latestAction.action = action;
        m_latestAction.codeId = codeId;
        m_latestAction.key = key;
    }
    m_latestAction.stamp = CodingsStamp();
}

void CTalDoc::KeepLatestActionAfterRemove(quint64 before, int key)
{
    if (before == 0 || m_latestAction.stamp != before)
        return;
    // Removing rows keeps the order of the others; only the row that gave
    // the answer takes it away.
    if (key == m_latestAction.key && m_latestAction.action != 0) {
        m_latestAction.stamp = 0;
        return;
    }
    m_latestAction.stamp = CodingsStamp();
}

int CTalDoc::CountCodingsOfAction(int actionId) const
{
    CRowScanner codings(m_store, TOPIC_CODINGS, {CodingField::ACTION});
    int count = 0;
    for (int r = 0; r < codings.GetRowCount(); ++r)
        if (codings.Get(r, 0) == actionId)
            ++count;
    return count;
}

bool CTalDoc::ListRecentCodingActions(int count, QStringList &lines)
{
    for (const CodingAction &action : LatestCodingActions(m_store, count)) {
        QString name;
        m_store.AppendRowText(TOPIC_CODEWORDS, action.codeId, true, name);
        // One pass over the format: a "%2" in a code name stays as typed.
        lines.append(QStringLiteral("%1  (%2)")
                         .arg(name.left(ROW_TEXT_MAX_CHARS), QString::number(action.count)));
    }
    return true;
}

bool CTalDoc::KeepReplacedCoding(int action, int codingId)
{
    if (action == 0 || !m_pEngine || !m_pEngine->IsOpen())
        return true;
    const CTopic *codings = m_store.GetTopic(TOPIC_CODINGS);
    const unsigned char *row = codings ? codings->PeekRow(codingId) : nullptr;
    // The action's own codings go with its undo anyway.
    if (!row || ReadIntCell(row, IntCellOffset(codings, CodingField::ACTION)) == action)
        return true;
    const int textId = ReadIntCell(row, IntCellOffset(codings, CodingField::TEXT_ID));
    if (!m_pEngine->KeepReplacedCoding(action, codingId))
        return false;
    // Stored where the text stood before the edit; the edit has it elsewhere.
    if (m_editedCodingKept && EditedRangesOf(textId))
        m_editedCodingKept(action, codingId);
    return true;
}

void CTalDoc::ForgetReplacedCodings(int action)
{
    if (action != 0 && m_pEngine && m_pEngine->IsOpen())
        m_pEngine->DropReplacedCodings(action, false);
}

void CTalDoc::DropReplacedCodingsOutOfReach(bool orphans)
{
    if (!m_pEngine || !m_pEngine->IsOpen())
        return;
    QList<int> kept;
    if (m_pEngine->ReadKeptActions(kept) && !kept.isEmpty()) {
        // Which of them still have codings, from memory: the file has no
        // index to find a coding by its action. Mostly all of them do, and
        // nothing more is asked of the file.
        std::unordered_set<int> gone(kept.begin(), kept.end());
        if (const CTopic *codings = m_store.GetTopic(TOPIC_CODINGS)) {
            const int actionAt = IntCellOffset(codings, CodingField::ACTION);
            codings->ForEachRow([&](int key, const unsigned char *row) {
                if (key > 0 && !gone.empty())
                    gone.erase(ReadIntCell(row, actionAt));
            });
        }
        m_pEngine->DropReplacedCodingsOfGoneActions(QList<int>(gone.begin(), gone.end()));
    }
    if (orphans)
        m_pEngine->DropReplacedCodingsOfGoneObjects();
}

QList<KeptCodingPlace> CTalDoc::ReplacedCodingsOfText(int textId)
{
    QList<KeptCodingPlace> places;
    if (textId != 0 && m_pEngine && m_pEngine->IsOpen())
        m_pEngine->ReadReplacedCodingPlaces(textId, places);
    return places;
}

bool CTalDoc::MoveReplacedCodingsWithEdit(int textId, const QList<KeptCodingPlace> &places)
{
    if (places.isEmpty() || !m_pEngine || !m_pEngine->IsOpen())
        return true;
    return m_pEngine->MoveReplacedCodings(textId, places);
}

// Whether a range lies in the text: by its stored size, or where that says
// no, by its words (a stored size may be stale). A text without words tells
// nothing of where its codings belong: they are taken as they are.
static bool RangeInText(CTalDoc &doc, const RowCursor &text, int start, int finish)
{
    if (start < 0 || start > finish)
        return false;
    if (finish <= text.GetInt(TEXT_FIELD_SIZE))
        return true;
    const auto words = doc.GetPlainTextCache().Get(text.GetKey());
    const qsizetype length = words ? words->text.size() : 0;
    return length == 0 || finish <= length;
}

// What giving back the codings an action replaced came to.
struct RestoredCodings {
    bool rerun = false; // one of them joins the current retrieval
    int leftOut = 0;    // ranges that no longer lie in their texts
};

// Gives back the codings that the action replaced, each under its own key
// where that is free, with every stored cell and its counters; forgets
// them afterwards.
static RestoredCodings RestoreReplacedCodings(CTalDoc &doc, int action)
{
    RestoredCodings outcome;
    CDataEngine *engine = doc.GetEngine();
    CTopicStore &store = doc.GetStore();
    CTopic *codings = store.GetTopic(TOPIC_CODINGS);
    if (!engine || !engine->IsOpen() || !codings)
        return outcome;
    const int textAt = IntCellOffset(codings, CodingField::TEXT_ID);
    const int codeAt = IntCellOffset(codings, CodingField::CODE);
    const int startAt = IntCellOffset(codings, CodingField::START_CHAR);
    const int finishAt = IntCellOffset(codings, CodingField::FINISH_CHAR);
    {
        // Each text and code is written once, with its final counters.
        CDeferredRowWrites counters(store, {TOPIC_TEXTS, TOPIC_CODEWORDS});
        engine->ReadReplacedCodings(codings, action, [&](const CDataEngine::ReplacedCoding &kept,
                                                         const CDataEngine::FillRow &fill) {
            // A coding whose text or code is gone has nowhere to come back
            // to; one that is there again is not made twice.
            RowCursor text;
            if (kept.codeId == 0 || !RowExists(store, TOPIC_CODEWORDS, kept.codeId) ||
                !store.ReadRow(TOPIC_TEXTS, kept.textId, text, false))
                return true;
            // Words the text no longer has are not coded again.
            if (!RangeInText(doc, text, kept.start, kept.finish)) {
                ++outcome.leftOut;
                return true;
            }
            // Another coding of the code on the same range (a twin of
            // another weight or author, or one made since) is not this one:
            // it comes back beside it.
            if (const unsigned char *live = codings->PeekRow(kept.key);
                live && ReadIntCell(live, textAt) == kept.textId &&
                ReadIntCell(live, codeAt) == kept.codeId &&
                ReadIntCell(live, startAt) == kept.start &&
                ReadIntCell(live, finishAt) == kept.finish)
                return true;
            const quint64 stampBefore = doc.CodingsStamp();
            RowCursor row;
            if (!store.NewRow(TOPIC_CODINGS, row, codings->HasKey(kept.key) ? 0 : kept.key))
                return false;
            const int id = row.GetKey();
            fill(row);
            // Colour and group as the code's and the text's codings have them now.
            row.SetInt(CodingField::TYPE, doc.GetCodeColorValue(kept.codeId));
            row.SetInt(CodingField::GROUP, text.GetInt(TextField::GROUP));
            const int taid = row.GetInt(CodingField::ACTION);
            const int weight = row.GetInt(CodingField::WEIGHT);
            if (!WriteNewRow(store, TOPIC_CODINGS, row, true))
                return false;
            doc.KeepLatestActionAfterAdd(stampBefore, id, taid, kept.codeId);
            outcome.rerun =
                CountAddedCoding(doc, id, kept.codeId, kept.textId, weight) || outcome.rerun;
            return true;
        });
    }
    // What this action kept is back; the action's own codings that later
    // actions replaced must not come back with their undo.
    engine->DropReplacedCodings(action, true);
    doc.DropReplacedCodingsOutOfReach(false);
    return outcome;
}

bool CTalDoc::UndoCodingAction(int position)
{
    const size_t at = size_t(std::max(position, 0));
    const std::vector<CodingAction> latest = LatestCodingActions(m_store, int(at) + 1);
    if (latest.size() <= at)
        return false;
    const int action = latest[at].id;
    CIdArray ids;
    {
        CRowScanner codings(m_store, TOPIC_CODINGS, {CodingField::ACTION});
        for (int r = 0; r < codings.GetRowCount(); ++r)
            if (codings.Get(r, 0) == action)
                ids.append(codings.GetKey(r));
    }
    const QString format = UiString(57761);
    int tried = 0;
    RestoredCodings restored;
    bool stored = false;
    {
        // The deletions and the codings given back are one write: a file
        // that refuses a part keeps neither.
        CBulkWriteScope bulk(*this);
        // The count is shown a few times a second: each showing repaints the
        // window, which costs more than the deletion of a coding.
        QElapsedTimer clock;
        clock.start();
        qint64 shown = -1;
        DeleteObjects(TOPIC_CODINGS, ids, [&](int, bool) {
            ++tried;
            if (shown >= 0 && clock.elapsed() - shown < 100 && tried < ids.size())
                return;
            shown = clock.elapsed();
            SetProgressText(UiFormat(format, {QString::number(tried)}));
        });
        if (!bulk.Broken())
            restored = RestoreReplacedCodings(*this, action);
        stored = bulk.Commit();
    }
    if (stored && restored.rerun)
        RunRetrieval(m_options, false);
    if (stored && restored.leftOut > 0)
        ShowMessage(restored.leftOut == 1 ? UiString(IDS_REPLACED_CODING_LEFT_OUT)
                                          : UiFormat(UiString(IDS_REPLACED_CODINGS_LEFT_OUT),
                                                     {QString::number(restored.leftOut)}),
                    QString(), MSG_OK | MSG_ICONINFORMATION);
    // A refused write was told by the write's scope; the action stays.
    return stored;
}

void CTalDoc::PasteCodings(int targetCodeId)
{
    const int source = m_nClipboardCodeId;
    if (source == 0)
        return;
    // A coding needs a code; and moving codings onto the code they have would
    // only delete them.
    if (targetCodeId == 0 || (!m_bCopyCodings && targetCodeId == source))
        return;
    const QString format = m_bCopyCodings ? UiString(57760) : UiString(57776);
    CIdArray ids;
    m_store.GetKeysByLink(TOPIC_CODINGS, TOPIC_CODEWORDS, source, ids);
    int action = 0;
    // Moved codings have no action: those moved already are told apart by
    // their keys, so that nested ones do not replace each other and twins
    // (one range, another weight, author or comment) all arrive.
    QSet<int> moved;
    int done = 0;
    bool rerun = false;
    // One transaction for the whole paste: each coding writes its own row
    // and the counters of its text and code, and a commit per statement made
    // the file the cost of a large paste. A commit the file refuses puts the
    // document back to what the file holds.
    CBulkWriteScope bulk(*this);
    // The counters of a text or code are written once, at the end, not once
    // per coding; the progress is shown a few times a second.
    std::optional<CDeferredRowWrites> counters(std::in_place, m_store,
                                               std::initializer_list<int>{TOPIC_TEXTS, TOPIC_CODEWORDS});
    QElapsedTimer clock;
    clock.start();
    qint64 shown = -1;
    for (int id : ids) {
        if (bulk.Broken())
            break;
        RowCursor row;
        {
            // The rich text goes to the copy as it is stored.
            CKeepPackedBlobs stored;
            if (!m_store.ReadRow(TOPIC_CODINGS, id, row, true))
                continue;
        }
        CodingRow record;
        record.ReadFrom(row);
        record.codeId = targetCodeId;
        row.Free();
        bool join = false;
        if (m_bCopyCodings) {
            InsertCodingRow(*this, record, action, nullptr, join);
        } else {
            int noAction = -1;
            // The source goes only when its copy is safely stored (or the
            // target already has the same range).
            if (InsertCodingRow(*this, record, noAction, nullptr, join, &moved) !=
                InsertOutcome::Refused)
                DeleteObject(TOPIC_CODINGS, id);
        }
        rerun = rerun || join;
        ++done;
        if (shown < 0 || clock.elapsed() - shown >= 100) {
            shown = clock.elapsed();
            SetProgressText(UiFormat(format, {QString::number(done)}));
        }
    }
    counters.reset();
    SetProgressText(UiFormat(format, {QString::number(done)}));
    m_nClipboardCodeId = 0;
    if (bulk.Commit() && rerun)
        RunRetrieval(m_options, false);
}

bool CTalDoc::SetDefaultWeight(int weight)
{
    const int old = m_options.m_nDefaultWeight;
    if (weight == old)
        return false;
    CIdArray ids;
    {
        CRowScanner codings(m_store, TOPIC_CODINGS, {CodingField::WEIGHT, CodingField::CODE});
        for (int r = 0; r < codings.GetRowCount(); ++r)
            if (codings.Get(r, 0) == old && codings.Get(r, 1) != 0)
                ids.append(codings.GetKey(r));
    }
    bool changed = false;
    {
        // Every coding takes the new default or none does.
        CBulkWriteScope write(*this);
        for (int id : ids) {
            RowCursor row;
            if (!m_store.ReadRow(TOPIC_CODINGS, id, row, false))
                continue;
            row.SetInt(CodingField::WEIGHT, weight);
            if (row.WriteRow(false, false)) {
                changed = true;
                m_panes.NotifyObjectChanged(TOPIC_CODINGS, id);
            }
        }
        if (!write.Commit())
            return false;
    }
    m_options.m_nDefaultWeight = weight;
    return changed;
}

void CTalDoc::RemoveCodelessCodings(CIdArray &codingIds) const
{
    const CTopic *codings = m_store.GetTopic(TOPIC_CODINGS);
    const int codeField = IntCellOffset(codings, CodingField::CODE);
    if (codeField < 0)
        return;
    CIdArray kept;
    kept.reserve(codingIds.size());
    for (int id : codingIds) {
        const unsigned char *row = codings->PeekRow(id);
        if (!row || ReadIntCell(row, codeField) != 0)
            kept.append(id);
    }
    codingIds = kept;
}

void CTalDoc::SelectCodeOfCoding(int codingId)
{
    RowCursor row;
    if (m_store.ReadRow(TOPIC_CODINGS, codingId, row, false))
        m_panes.SelectObject(TOPIC_CODEWORDS, row.GetInt(CodingField::CODE));
}

bool CTalDoc::UpdateCodingFromEdit(CodingRow &record)
{
    RowCursor row;
    if (!m_store.ReadRow(TOPIC_CODINGS, record.id, row, false)) {
        record.text = QByteArray();
        return false;
    }
    row.SetInt(CodingField::START_CHAR, record.startChar);
    row.SetInt(CodingField::FINISH_CHAR, record.finishChar);
    row.SetInt(CodingField::START_PARA, record.startPara);
    row.SetInt(CodingField::FINISH_PARA, record.finishPara);
    row.SetText(CodingField::PREVIEW, record.preview.left(FIELD_TEXT_CHARS));
    SetBlob(row, CodingField::RTF, record.text);
    row.WriteRow(true, false);
    m_panes.NotifyObjectChanged(TOPIC_CODINGS, record.id);
    return true;
}

bool CTalDoc::AddLink(LinkRow &record)
{
    if (!StoreEditedWordsOf(record.textId)) {
        record.text = QByteArray();
        return false;
    }
    // The new link and its partner's answer are one write.
    CBulkWriteScope write(*this);
    CIdArray pending;
    if (record.linkId == 0) {
        CRowScanner links(m_store, TOPIC_LINKS, {LinkField::PARTNER});
        for (int r = 0; r < links.GetRowCount(); ++r)
            if (links.Get(r, 0) == 0)
                pending.append(links.GetKey(r));
    }
    RowCursor row;
    if (!m_store.NewRow(TOPIC_LINKS, row, 0)) {
        record.text = QByteArray();
        return false;
    }
    record.id = row.GetKey();
    row.SetInt(LinkField::TEXT_ID, record.textId);
    row.SetInt(LinkField::START_CHAR, record.startChar);
    row.SetInt(LinkField::FINISH_CHAR, record.finishChar);
    if (!pending.isEmpty())
        record.linkId = pending.first();
    row.SetInt(LinkField::PARTNER, record.linkId);
    SetBlob(row, LinkField::RTF, record.text);
    if (!WriteNewRow(m_store, TOPIC_LINKS, row, true)) {
        if (!pending.isEmpty())
            record.linkId = 0;
        return false;
    }
    if (record.linkId != 0) {
        RowCursor partner;
        if (m_store.ReadRow(TOPIC_LINKS, record.linkId, partner, false)) {
            partner.SetInt(LinkField::PARTNER, record.id);
            partner.WriteRow(false, false);
            m_panes.NotifyObjectChanged(TOPIC_LINKS, record.linkId);
        }
    }
    m_panes.NotifyObjectInserted(TOPIC_LINKS, record.id, 0, TOPIC_TEXTS, record.textId, true);
    return write.Commit();
}

bool CTalDoc::UpdateLinkFromEdit(LinkRow &record)
{
    RowCursor row;
    if (!m_store.ReadRow(TOPIC_LINKS, record.id, row, false)) {
        record.text = QByteArray();
        return false;
    }
    row.SetInt(LinkField::START_CHAR, record.startChar);
    row.SetInt(LinkField::FINISH_CHAR, record.finishChar);
    // A link to a file or a KML place keeps its target: its Text is the
    // path, not the words it stands on, and only its place moves.
    // The row was read without its blob, so a write without it leaves the
    // target as stored.
    const bool toFile = row.GetInt(LinkField::PARTNER) < 0;
    if (!toFile)
        SetBlob(row, LinkField::RTF, record.text);
    row.WriteRow(!toFile, false);
    m_panes.NotifyObjectChanged(TOPIC_LINKS, record.id);
    return true;
}

void CTalDoc::DeletePendingLink()
{
    CRowScanner links(m_store, TOPIC_LINKS, {LinkField::PARTNER});
    for (int r = 0; r < links.GetRowCount(); ++r) {
        if (links.Get(r, 0) == 0) {
            DeleteObject(TOPIC_LINKS, links.GetKey(r));
            return;
        }
    }
}
