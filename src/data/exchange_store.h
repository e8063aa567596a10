#pragma once

// What the copies between the project and a second project database share:
// the second database's store, the check of its contents, and the runs that
// put every write of one operation into one transaction.

#include "data/pane_registry.h"
#include "data/tal_doc.h"
#include "data/text_value.h"

#include <QList>
#include <QString>

#include <memory>

class CDataEngine;
class CSqlTransaction;
class CTopicStore;

inline constexpr int IDS_EXCHANGE_DAMAGED = 102401;
inline constexpr int IDS_EXCHANGE_OWN_FILE = 102402;
inline constexpr int IDS_EXCHANGE_NOT_WRITTEN = 102403;
inline constexpr int IDS_EXCHANGE_UNREADABLE = 102405;

// What the check of a second store refuses a coding for: a range that runs
// backwards or before the start, one beyond any text, a weight outside 0 to
// 100. A copy into a second file leaves out what its reader would refuse.
enum class ExchangeCodingFault { None, Range, Beyond, Weight };
ExchangeCodingFault ExchangeCodingFaultOf(int start, int finish, int startPara, int finishPara,
                                          int weight);
// Whether a memo of a text stands where that check takes it, and whether a
// text's size is one a text can have.
bool ExchangeMemoPlaceFits(int pos);
bool ExchangeTextSizeFits(qint64 size);

// A store with the topics of a second project database; its user name is
// that of `like`.
std::unique_ptr<CTopicStore> MakeExchangeStore(const CTopicStore &like);

// Whether the contents of a second store are what this program writes: code
// parents that reach the root within 64 levels, codings whose ranges run
// forward from 0 with weights of 0 to 100, and no rich text or code list
// larger than 64 MB; and whether a copy places every object: each code has
// a name and lies under the root, each text lies in a group of the file or
// in none, each memo's text, code or group and each coding's text and code
// are there. The reason names the first fault. With
// `codingRowsInFile` the store holds the codings' fields only and their rows
// are checked in the engine's file.
bool CheckExchangeStore(CTopicStore &store, CDataEngine *engine, QString &reason,
                        bool codingRowsInFile = false);

// The value of a text of `store`, as a read of the file gives it with its
// stored form kept, judged by the one judgement of a stored text
// (JudgeTextValue) against what the store says of the text, and how far its
// codings the store holds no rows of (a merge reads them later from the
// file) reach. A copy takes nothing of a text that is not whole, and puts
// nothing into one.
TextValueVerdict JudgeStoredText(const CTopicStore &store, int textId, const QByteArray &stored,
                                 qint64 codingReach = 0);

// Counts of many texts and codes changed at once (a merge, an import): every
// set, each of its entries and both sets roots show totals made from them.
// Told once, when the copy is done.
void NotifyAllSetTotals(CTalDoc &doc);

// Every write into a second database in one transaction of its engine.
// Finish commits, or rolls back and tells the user why, naming the file.
class CFileCopyRun
{
public:
    CFileCopyRun(CTalDoc &doc, CDataEngine *engine, CTopicStore *file, bool deferCodeWrites = false);
    ~CFileCopyRun();
    bool Finish();

private:
    CTalDoc &m_doc;
    CDataEngine *m_engine;
    std::unique_ptr<CSqlTransaction> m_transaction;
    bool m_done = false;
};

// Every read of the database a copy reads from in one read transaction of
// its engine: a statement outside one takes the file's read lock and checks
// the file each time, which a copy that reads every coding's rich text pays
// once per row. Ends with the copy; anything else written to that database
// in the meantime is committed then, as it would have been on its own.
class CSourceReadRun
{
public:
    explicit CSourceReadRun(CDataEngine *engine);
    ~CSourceReadRun();
    CSourceReadRun(const CSourceReadRun &) = delete;
    CSourceReadRun &operator=(const CSourceReadRun &) = delete;

private:
    std::unique_ptr<CSqlTransaction> m_transaction;
};

// Every write into the project in one transaction of its engine. When the
// file refuses a write, Finish rolls back, loads memory from the file again,
// tells the user and activates again what was activated before.
class CProjectCopyRun
{
public:
    explicit CProjectCopyRun(CTalDoc &doc);
    ~CProjectCopyRun();
    bool Finish();
    // Ends the run keeping nothing of it, as a refused write does, because
    // the file at `unreadPath` could not be read to its end; tells the user
    // so. Always false.
    bool Abandon(const QString &unreadPath, const QString &why);

private:
    void PutBack(const QString &why, const QString &message);
    CTalDoc &m_doc;
    // The windows learn of what the run changed once it is over.
    CPaneBatchScope m_paneBatch;
    std::unique_ptr<CSqlTransaction> m_transaction;
    CTalDoc::KeptActivation m_activation;
    bool m_done = false;
};
