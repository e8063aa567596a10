// Opening a project: conversion of older files, the engine, loading the
// stored topics, defining the in-memory topics and the open sequence.

#include "data/tal_doc.h"

#include "data/coding_snapshot.h"
#include "data/data_engine.h"
#include "data/message_sink.h"
#include "data/object_fields.h"
#include "data/object_rows.h"
#include "data/project_schema.h"
#include "data/project_settings.h"
#include "platform/count_text.h"
#include "platform/held_files.h"
#include "platform/progress_text_sink.h"
#include "platform/replacing_file.h"
#include "platform/sql_database.h"
#include "platform/temp_file_layer.h"
#include "platform/ui_strings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QStringList>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

// Heading of the rows the opening brought into their texts, and of those it
// brought in or removed for holding no words.
constexpr int IDS_RANGES_MENDED_ON_OPEN = 142305;
constexpr int IDS_RANGES_MENDED_OR_DROPPED_ON_OPEN = 180302;
// The open brought the file to this version, and the corrections after that
// could not be written.
constexpr int IDS_UPGRADED_CORRECTIONS_NOT_WRITTEN = 180305;
// The log beside a file that could not be opened is not the file's own.
constexpr int IDS_LOG_NOT_OF_FILE = 146471;
// The last changes stayed in the log beside the closed project.
constexpr int IDS_LOG_KEEPS_LAST_CHANGES = 146472;
// The project was recovered from the log of an earlier session; the copies.
constexpr int IDS_RECOVERED_FROM_LOG = 147101;
// The file and the log of an earlier session do not make a consistent project.
constexpr int IDS_RECOVERY_INCONSISTENT = 147102;
// The copies before a recovery could not be written.
constexpr int IDS_RECOVERY_COPIES_FAILED = 147103;
// The room the copies before a recovery need.
constexpr int IDS_RECOVERY_COPIES_NEED = 147104;
// Part of the log taken in could not be read; what is lost, where the copy is.
constexpr int IDS_RECOVERED_LOG_DAMAGED = 147105;
// Offer: open the project as its file holds it, with the log moved aside.
constexpr int IDS_OFFER_LOG_SET_ASIDE = 147106;
// The log could not be moved aside.
constexpr int IDS_LOG_NOT_SET_ASIDE = 147107;
// The last changes stay in the log beside the open project for now.
constexpr int IDS_LOG_HOLDS_CHANGES_NOW = 146485;
// For a cause other than the disk's want of room: the changes not written
// (101981), held in the log now and kept in the log, without naming the disk.
constexpr int IDS_CHANGES_NOT_WRITTEN = 178541;
constexpr int IDS_LOG_HOLDS_CHANGES_NOW_NOT_ROOM = 178542;
constexpr int IDS_LOG_KEEPS_LAST_CHANGES_NOT_ROOM = 178543;
// The changes not made because the temporary folder had no room (the
// project's file and disk are not to blame).
constexpr int IDS_CHANGES_NOT_MADE_TEMP_FOLDER = 179401;
// The project could not be opened (the reason follows).
constexpr int IDS_PROJECT_NOT_OPENED = 179402;
// The file is damaged; what the database said of it.
constexpr int IDS_FILE_DAMAGED = 102425;
// A table of the file could not be read, and the database said nothing.
constexpr int IDS_TABLE_NOT_READ = 102426;
// Marks of the numbers given that the opening set back (a line each follows).
constexpr int IDS_KEY_MARKS_SET_BACK = 181302;
// No new object of a kind can be made: every number is given.
constexpr int IDS_KEYS_USED_UP = 181304;
// Lists whose stored sort field names no column were loaded in key order.
constexpr int IDS_SORT_FIELDS_UNUSABLE = 181305;
// The file refused some corrections of the opening and took others (listed
// after it); the same after the file was brought to this version.
constexpr int IDS_SOME_CORRECTIONS_WRITTEN = 181306;
constexpr int IDS_UPGRADED_SOME_CORRECTIONS_WRITTEN = 181307;
// The steps of an opening, as that list names them.
constexpr int IDS_STEP_RESAVED = 181310;
constexpr int IDS_STEP_POSITIONS = 181311;
constexpr int IDS_STEP_MEMO_PARAGRAPHS = 181312;
constexpr int IDS_STEP_CODING_COLOURS = 181313;
constexpr int IDS_STEP_CODING_PARAGRAPHS = 181314;
constexpr int IDS_STEP_CODING_GROUPS = 181315;
constexpr int IDS_STEP_RANGES = 181316;
constexpr int IDS_STEP_MARKS_WITHOUT_WORDS = 181317;
constexpr int IDS_STEP_KEPT_CODINGS = 181318;
constexpr int IDS_STEP_KEY_MARKS = 181319;
constexpr int IDS_STEP_SUPPORT_TASKS = 181320;
constexpr int IDS_STEP_SETTINGS = 181321;
constexpr int IDS_STEP_COUNTERS = 181322;
constexpr int IDS_STEP_WINDOWS = 181323;
constexpr int IDS_STEP_TEXT_SIZES = 181324;
// Texts whose size the opening set to the length of their words (a line each
// follows).
constexpr int IDS_TEXT_SIZES_SET = 181308;
// How often the log is written back into the file: after this much time
// without a write (milliseconds).
constexpr int IDLE_WRITE_BACK_MSEC = 1500;

// What the first bytes of an existing file say about it.
enum class FileKind { Missing, Empty, Sqlite, Jet, Other, Unreadable };

FileKind SniffProjectFile(const QString &path)
{
    QFileInfo info(path);
    if (!info.exists())
        return FileKind::Missing;
    if (!info.isFile())
        return FileKind::Other;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileKind::Unreadable;
    const QByteArray head = file.read(64);
    if (head.isEmpty())
        return FileKind::Empty;
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return FileKind::Sqlite;
    // Files of the Windows program are Jet (or ACE) databases: the engine
    // name stands at offset 4 of the first page.
    const QByteArray engineName = head.mid(4, 15);
    if (engineName == "Standard Jet DB" || engineName == "Standard ACE DB")
        return FileKind::Jet;
    return FileKind::Other;
}

void ReportOpenFailure(const CTalDoc &doc, const QString &format, const QString &path,
                       const QString &reason = QString())
{
    QString text = UiFormat(format, {QDir::toNativeSeparators(path)});
    // The reason may echo a value of the damaged file, of any length.
    constexpr int MAX_REASON = 400;
    if (reason.size() > MAX_REASON)
        text += QStringLiteral("\n\n") + reason.left(MAX_REASON) + QChar(0x2026);
    else if (!reason.isEmpty())
        text += QStringLiteral("\n\n") + reason;
    doc.ShowMessage(text, QString(), MSG_OK | MSG_ICONERROR);
}

// Tells the user of changes the file did not take, by what refused them.
void TellRefusedChanges(const CTalDoc &doc, const CSqlError &cause, const QString &path,
                        const QString &reason)
{
    const bool forRoom = CSqlDatabase::IsRefusalForRoom(cause);
    if (cause.InTemporaryFolder())
        ReportOpenFailure(doc, UiString(IDS_CHANGES_NOT_MADE_TEMP_FOLDER), path,
                          FailureReasonText(cause));
    else
        ReportOpenFailure(doc, UiString(forRoom ? 101981 : IDS_CHANGES_NOT_WRITTEN), path, reason);
}

// Copies an older project file into the new path through the database's own
// compaction. The old file is opened read-only and left as it was.
// Reading a file in write-ahead mode makes the database create its log and
// shared-memory files beside it, and a read-only reader cannot remove them
// again. Those this reader made (the log still empty) are removed, so the
// old project's folder is left as it was.
class CSideFileGuard
{
public:
    explicit CSideFileGuard(const QString &path)
    {
        for (const char *suffix : {"-wal", "-shm"}) {
            const QString side = path + QLatin1String(suffix);
            if (!QFileInfo::exists(side))
                m_created.append(side);
        }
    }
    ~CSideFileGuard()
    {
        for (const QString &side : std::as_const(m_created))
            if (side.endsWith(QLatin1String("-wal")) && QFileInfo(side).size() > 0)
                return; // written to by someone else: not ours to remove
        for (const QString &side : std::as_const(m_created))
            QFile::remove(side);
    }
    CSideFileGuard(const CSideFileGuard &) = delete;
    CSideFileGuard &operator=(const CSideFileGuard &) = delete;

private:
    QStringList m_created;
};

bool ConvertProjectFile(const QString &oldPath, const QString &newPath, QString &reason)
{
    const CSideFileGuard sideFiles(oldPath); // outlives the database below
    CSqlDatabase old;
    if (!old.Open(oldPath, SqlOpenMode::ReadOnlyShared)) {
        reason = old.LastError().message;
        return false;
    }
    if (QFileInfo::exists(newPath)) {
        reason = QStringLiteral("The target file exists already.");
        return false;
    }
    // The copy is written under a name of its own and takes the project's
    // name only when complete: a conversion cut off (the program killed, the
    // disk full) must not leave a half-written file that looks like a project.
    const QString partPath = newPath + QStringLiteral(".part");
    auto removePart = [&partPath]() {
        QFile::remove(partPath);
        QFile::remove(partPath + QStringLiteral("-journal"));
    };
    removePart(); // left by a conversion that was cut off
    if (!old.CompactInto(partPath)) {
        reason = old.LastError().message;
        old.Close();
        removePart();
        return false;
    }
    old.Close();
    QFile part(partPath);
    if (!part.rename(newPath)) {
        reason = part.errorString();
        removePart();
        return false;
    }
    return true;
}

struct MemoryField {
    int id;
    QString name;
    int type;
    int state;
    int parent;
};

// The fields of the topics that live in memory only, with their captions in
// the user's language.
std::vector<MemoryField> MemoryTopicFields(int topic)
{
    const QString id = QStringLiteral("ID");
    const QString type = QStringLiteral("Type");
    const QString one = QStringLiteral(" 1");
    const QString two = QStringLiteral(" 2");
    switch (topic) {
    case TOPIC_VARIABLES:
        return {{0, id, FIELD_TYPE_INT, 0x1, 0},
                {1, type, FIELD_TYPE_INT, 0x21, 0},
                {2, UiString(5782), FIELD_TYPE_TEXT, 0x41, 0},
                {3, UiString(5783), FIELD_TYPE_TEXT, 0x1, 0},
                {4, UiString(5784), FIELD_TYPE_BOOL, 0x41, 0},
                {5, UiString(101001), FIELD_TYPE_TEXT, 0x1, 0}};
    case TOPIC_LINK_PAIRS:
        return {{0, id, FIELD_TYPE_INT, 0x9, 0},
                {1, type, FIELD_TYPE_INT, 0x21, 0},
                {2, QStringLiteral("LinkID1"), FIELD_TYPE_INT, 0x9, 0},
                {3, UiString(1042) + one, FIELD_TYPE_INT, 0x1, TOPIC_TEXTS},
                {4, UiString(57834) + one, FIELD_TYPE_INT, 0x1, 0},
                {5, UiString(57849) + one, FIELD_TYPE_TEXT, 0x1, 0},
                {6, QStringLiteral("LinkID2"), FIELD_TYPE_INT, 0x9, 0},
                {7, UiString(1042) + two, FIELD_TYPE_INT, 0x1, TOPIC_TEXTS},
                {8, UiString(57834) + two, FIELD_TYPE_INT, 0x1, 0},
                {9, UiString(57849) + two, FIELD_TYPE_TEXT, 0x1, 0}};
    case TOPIC_SEARCH_HITS:
        return {{0, id, FIELD_TYPE_INT, 0x9, 0},
                {1, type, FIELD_TYPE_INT, 0x21, 0},
                {2, UiString(1042), FIELD_TYPE_INT, 0x1, TOPIC_TEXTS},
                {3, UiString(57732), FIELD_TYPE_TEXT, 0x1, 0},
                {4, UiString(57698), FIELD_TYPE_INT, 0x9, 0},
                {5, UiString(57698), FIELD_TYPE_INT, 0x9, 0},
                {6, UiString(57834), FIELD_TYPE_INT, 0x1, 0},
                {7, UiString(5750), FIELD_TYPE_INT, 0x1, TOPIC_DICT_CATEGORIES}};
    case TOPIC_DICT_CATEGORIES:
        return {{0, id, FIELD_TYPE_INT, 0x9, 0},
                {1, type, FIELD_TYPE_INT, 0x21, 0},
                {2, UiString(5750), FIELD_TYPE_TEXT, 0x41, 0},
                {3, UiString(5762), FIELD_TYPE_INT, 0x1, 0},
                {4, UiString(101022), FIELD_TYPE_INT, 0x1, TOPIC_DICT_CATEGORIES},
                {5, QStringLiteral("State"), FIELD_TYPE_INT, 0x9, 0}};
    case TOPIC_DICT_WORDS:
        return {{0, id, FIELD_TYPE_INT, 0x9, 0},
                {1, QStringLiteral("Cat"), FIELD_TYPE_INT, 0x9, TOPIC_DICT_CATEGORIES},
                {2, type, FIELD_TYPE_INT, 0x21, 0},
                {3, UiString(5749), FIELD_TYPE_TEXT, 0x41, 0},
                {4, UiString(5751), FIELD_TYPE_BOOL, 0x41, 0},
                {5, UiString(5752), FIELD_TYPE_BOOL, 0x41, 0},
                {6, UiString(5765), FIELD_TYPE_BOOL, 0x41, 0}};
    default:
        return {};
    }
}

// Field captions in the user's language, laid over the stored names in memory.
QList<QPair<int, QString>> FieldCaptions(int topic)
{
    switch (topic) {
    case TOPIC_TEXTS:
        return {{2, UiString(57835)}, {6, UiString(57836)}, {7, UiString(57837)},
                {8, UiString(57838)}, {9, UiString(5769)},  {11, UiString(1041)},
                {12, UiString(51005)}};
    case TOPIC_CODEWORDS:
        return {{0, UiString(3124)},  {1, UiString(57839)}, {2, UiString(57840)},
                {5, UiString(57841)}, {7, UiString(57842)}, {8, UiString(57843)},
                {9, UiString(1041)},  {10, UiString(57837)}};
    case TOPIC_CODINGS:
        return {{3, UiString(57844)}, {4, UiString(57845)},  {7, UiString(57846)},
                {8, UiString(57847)}, {9, UiString(57848)},  {10, UiString(57849)},
                {12, UiString(1041)}, {13, UiString(57837)}, {14, UiString(57861)},
                {15, UiString(57835)}};
    case TOPIC_MEMOS:
        return {{1, UiString(57835)}, {2, UiString(57850)},  {3, UiString(57834)},
                {4, UiString(57851)}, {5, UiString(57720)},  {8, UiString(57852)},
                {9, UiString(57853)}, {10, UiString(57854)}, {13, UiString(57855)}};
    default:
        return {};
    }
}

void ApplyCaptions(CTopic *topic)
{
    if (!topic)
        return;
    for (auto [fieldId, name] : FieldCaptions(topic->GetId())) {
        if (!name.isEmpty())
            topic->RenameField(fieldId, name, false);
    }
}

// The progress text shown while a topic loads; empty for none.
QString LoadProgressText(int topic)
{
    switch (topic) {
    case TOPIC_TEXTGROUPS:
        return UiString(57768);
    case TOPIC_TEXTS:
        return UiString(57769);
    case TOPIC_TEXTSETS:
        return UiString(57770);
    case TOPIC_TEXTLINKS:
        return UiString(57771);
    case TOPIC_CODEWORDS:
        return UiString(57772);
    case TOPIC_CODINGS:
        return UiString(57773);
    case TOPIC_MEMOS:
        return UiString(57774);
    case TOPIC_LINKS:
        return UiString(57775);
    default:
        return QString();
    }
}

// Failures that mean the file could not take a write: a full disk, an I/O
// error, a file that became read-only.
bool IsDiskWriteFailure(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_READONLY;
}

// A file whose pages the database finds broken or cut off: its words say so
// rather than guess at other causes.
bool IsDamagedFile(const CSqlError &error)
{
    const int primary = error.code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

} // namespace

QString CTalDoc::OpenFailureReason(const CDataEngine &engine, const QString &path)
{
    const QString log = QDir::toNativeSeparators(path + QStringLiteral("-wal"));
    if (engine.LogNotOfFile())
        return UiFormat(UiString(IDS_LOG_NOT_OF_FILE), {log});
    if (!engine.RecoveryFault().isEmpty())
        return UiFormat(UiString(IDS_RECOVERY_INCONSISTENT), {log, engine.RecoveryFault()});
    if (engine.RecoveryCopiesFailed()) {
        QString text =
            UiFormat(UiString(IDS_RECOVERY_COPIES_FAILED), {log, engine.LastError().message});
        if (engine.RecoveryCopiesNeed() > 0)
            text += QLatin1Char(' ') +
                    UiFormat(UiString(IDS_RECOVERY_COPIES_NEED),
                             {MegabytesText(engine.RecoveryCopiesNeed()),
                              QDir::toNativeSeparators(QFileInfo(path).absolutePath())});
        return text;
    }
    if (IsDamagedFile(engine.LastError()))
        return UiFormat(UiString(IDS_FILE_DAMAGED), {engine.LastError().message});
    return FailureReasonText(engine.LastError());
}

bool CTalDoc::IsOldProjectPath(const QString &path)
{
    return path.endsWith(QLatin1String("t2k"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String("tl2"), Qt::CaseInsensitive);
}

QString CTalDoc::ConvertedProjectPath(const QString &oldPath, const QDateTime &now)
{
    const QString newPath = oldPath.left(oldPath.size() - 3) + QStringLiteral("tl3");
    if (!QFileInfo::exists(newPath))
        return newPath;
    return oldPath.left(oldPath.size() - 4) + now.toString(QStringLiteral("_yyyyMMdd_HHmmss")) +
           QStringLiteral(".tl3");
}

CDataEngine *CTalDoc::OpenProjectFile(const QString &path, const QString &dataType,
                                      bool offerLogSetAside, const SecondFileWords *words)
{
    if (path.isEmpty())
        return nullptr;

    // The open project is not opened twice: even a look at its first bytes
    // through a second descriptor would drop its lock.
    if (IsLockedFileOfThisProcess(path)) {
        ReportOpenFailure(*this, UiString(101953), path);
        return nullptr;
    }
    QString openPath = path;
    const FileKind kind = SniffProjectFile(path);
    if (kind == FileKind::Jet) {
        ReportOpenFailure(*this, UiString(101950), path);
        return nullptr;
    }
    if (kind == FileKind::Other || kind == FileKind::Empty) {
        ReportOpenFailure(*this, UiString(words ? words->notDatabase : 101951), path);
        return nullptr;
    }
    if (kind == FileKind::Unreadable) {
        ReportOpenFailure(*this, UiString(words ? words->unreadable : 101953), path);
        return nullptr;
    }
    if (IsOldProjectPath(path)) {
        if (kind == FileKind::Missing) {
            ReportOpenFailure(*this, UiString(101952), path);
            return nullptr;
        }
        openPath = ConvertedProjectPath(path, QDateTime::currentDateTime());
        QString reason;
        if (!ConvertProjectFile(path, openPath, reason)) {
            ReportOpenFailure(*this, UiString(101952), path, reason);
            return nullptr;
        }
    }

    auto *engine = new CDataEngine(dataType);
    bool reported = false;
    engine->SetErrorReporter([this, &reported](const QString &text) {
        reported = true;
        ShowMessage(text, QString(), MSG_OK | MSG_ICONERROR);
    });
    if (m_writeProfile)
        engine->SetProfileWriter(m_writeProfile);
    const bool opened = engine->OpenDatabase(openPath);
    // The reporter captured a local; later failures of this engine are only kept.
    engine->SetErrorReporter({});
    if (opened)
        return engine;
    const bool logRefused = engine->LogNotOfFile() || !engine->RecoveryFault().isEmpty();
    if (!reported && logRefused && offerLogSetAside) {
        // The file alone may well be sound: the user is told the way to it
        // and may take it, with the log kept under another name.
        const QString log = openPath + QStringLiteral("-wal");
        const QString aside = CSqlDatabase::LogSetAsidePath(openPath);
        QString text =
            UiFormat(UiString(IDS_PROJECT_NOT_OPENED), {QDir::toNativeSeparators(openPath)}) +
            QStringLiteral("\n\n") + OpenFailureReason(*engine, openPath) + QStringLiteral("\n\n") +
            UiFormat(UiString(IDS_OFFER_LOG_SET_ASIDE),
                     {QDir::toNativeSeparators(log), QDir::toNativeSeparators(aside)});
        delete engine;
        if (ShowMessage(text, QString(), MSG_YESNO | MSG_ICONWARNING) != ANSWER_YES)
            return nullptr;
        if (!RenameWithoutReplacing(log, aside)) {
            ShowMessage(UiFormat(UiString(IDS_LOG_NOT_SET_ASIDE),
                                 {QDir::toNativeSeparators(log),
                                  QString::fromLocal8Bit(std::strerror(errno))}),
                        QString(), MSG_OK | MSG_ICONERROR);
            return nullptr;
        }
        // Once: the file alone is opened as any project (a failure is told
        // as such, and the log stays where it was put).
        return OpenProjectFile(openPath, dataType);
    }
    // Where the reason is the log's, the recovery's, a refused write or a
    // damaged file, it says what is wrong: the head guesses at nothing. A
    // file read beside the project is named as what it is.
    const bool reasonKnown = logRefused || engine->RecoveryCopiesFailed() ||
                             CSqlDatabase::IsWriteRefusal(engine->LastError().code) ||
                             IsDamagedFile(engine->LastError());
    const int head = words ? words->unreadable : reasonKnown ? IDS_PROJECT_NOT_OPENED : 101953;
    if (!reported)
        ReportOpenFailure(*this, UiString(head), openPath, OpenFailureReason(*engine, openPath));
    delete engine;
    return nullptr;
}

bool CTalDoc::OnProjectOpened(CDataEngine *engine, bool converted)
{
    if (!engine)
        return false;

    const QString appTitle =
        m_strAppTitle.isEmpty() ? QCoreApplication::applicationName() : m_strAppTitle;
    SetTitle(QStringLiteral("%1 - %2").arg(engine->GetPath(true), appTitle));

    if (!LoadProject(engine, nullptr, true)) {
        // A table that cannot be read means a damaged file. Working on the
        // rest would recount and correct rows over what could not be seen,
        // so the project is closed again before anything is written; the
        // file and the log beside it are left as they were.
        const QString path = engine->GetPath(true);
        engine->Abandon();
        const QString reason = OpenFailureReason(*engine, path);
        m_store.ClearAll();
        m_store.SetEngine(nullptr);
        delete m_pEngine;
        m_pEngine = nullptr;
        m_panes.ResetAll();
        SetTitle(appTitle);
        // The file was opened and is held: what failed is the file itself,
        // which the reason tells.
        ReportOpenFailure(*this, UiString(IDS_PROJECT_NOT_OPENED), path, reason);
        return false;
    }
    if (m_loadDictionary)
        m_loadDictionary(m_strDictionaryPath);
    SetProgressText(UiString(57782));

    // The corrections and tasks below write to the file; what it refuses is
    // gathered and told once, when the project is open.
    m_bOpening = true;
    m_bOpenWriteFailed = false;
    m_strOpenWriteFailure.clear();
    // What the reads of the project before found unreadable is not this
    // opening's to tell.
    if (CTopic *texts = m_store.GetTopic(TOPIC_TEXTS))
        texts->TakeUnreadableRows();
    m_pEngine->GetDatabase()->ClearFirstError();
    m_nOpenRefusals = 0;
    m_textSizeNotes.clear();

    // Should the file refuse one of them, the user learns which of the
    // others it took: each step whose rows changed and stayed is named.
    QList<int> written;
    auto step = [&](int what, const auto &run) {
        const int refusals = m_nOpenRefusals;
        sqlite3 *handle = m_pEngine ? m_pEngine->GetDatabase()->Handle() : nullptr;
        const sqlite3_int64 before = handle ? sqlite3_total_changes64(handle) : 0;
        run();
        if (handle && m_nOpenRefusals == refusals && sqlite3_total_changes64(handle) > before &&
            !written.contains(what))
            written.append(what);
    };

    if (converted)
        step(IDS_STEP_RESAVED, [this] { ResaveAllTexts(); });

    step(IDS_STEP_POSITIONS, [this] { MigrateRichText(); });
    step(IDS_STEP_MEMO_PARAGRAPHS, [this] { MigrateMemoParagraph(); });
    step(IDS_STEP_CODING_COLOURS, [this] { MigrateCodingsType(); });
    step(IDS_STEP_CODING_PARAGRAPHS, [this] { MigrateCodingsParagraph(false); });
    step(IDS_STEP_CODING_GROUPS, [this] { MigrateCodingsTextGroup(); });
    step(IDS_STEP_RANGES, [this] { MendRangesOutsideTexts(); });
    step(IDS_STEP_MARKS_WITHOUT_WORDS, [this] { DropMarksWithoutWords(); });
    step(IDS_STEP_KEPT_CODINGS, [this] {
        // Tables of replaced codings from older versions lack the indexes
        // that deletions and edits look their rows up by.
        m_pEngine->IndexReplacedCodings();
        DropReplacedCodingsOutOfReach(true);
    });
    // The corrections above read every text only once per project.
    FindUnreadableTexts();
    step(IDS_STEP_TEXT_SIZES, [this] { MendTextSizes(); });
    step(IDS_STEP_KEY_MARKS, [this] { MendKeyMarks(); });

    FindColorMarkerCodes();
    m_nContextObjectId = 0;

    step(IDS_STEP_SUPPORT_TASKS, [this] {
        RunSupportTask1();
        RunSupportTask3();
        RunSupportTask2();
    });

    const int charSetBefore = g_charSet;
    step(IDS_STEP_SETTINGS, [this] {
        LoadSettings();
        MigrateColorFilterState();
        CheckOptionsSetting();
    });
    step(IDS_STEP_COUNTERS, [this] { RecountCodingCounters(); });

    step(IDS_STEP_WINDOWS, [this, charSetBefore] {
        PopulatePanes(g_charSet != charSetBefore);
        if (const int openText = FindOpenText())
            OpenText(openText);
    });

    m_bOpening = false;
    if (m_pEngine) {
        // Single writes outside a bulk write (setup values) fail on their own.
        const CSqlError &first = m_pEngine->GetDatabase()->FirstError();
        if (!m_bOpenWriteFailed && IsDiskWriteFailure(first.code)) {
            m_bOpenWriteFailed = true;
            m_strOpenWriteFailure = first.message;
        }
    }
    // Told first: what follows may name changes the recovery made.
    if (m_pEngine && !m_pEngine->RecoveryFileCopy().isEmpty()) {
        QString text = UiFormat(UiString(IDS_RECOVERED_FROM_LOG),
                                {QDir::toNativeSeparators(m_pEngine->GetPath(true)),
                                 QDir::toNativeSeparators(m_pEngine->RecoveryFileCopy()),
                                 QDir::toNativeSeparators(m_pEngine->RecoveryLogCopy())});
        // What the log held past the damage is not in the project; the copy
        // of the log still has it.
        if (m_pEngine->RecoveredLogDamaged())
            text += QStringLiteral("\n\n") +
                    UiFormat(UiString(IDS_RECOVERED_LOG_DAMAGED),
                             {QString::number(m_pEngine->RecoveredLogReadable()),
                              QString::number(m_pEngine->RecoveredLogSize()),
                              QDir::toNativeSeparators(m_pEngine->RecoveryLogCopy())});
        ShowMessage(text, QString(), MSG_OK | MSG_ICONWARNING);
    }
    // The opening tells its own refused writes.
    if (m_pEngine)
        m_pEngine->GetDatabase()->RefusalTold();
    // The corrections are said not to have changed the file; an upgrade
    // before them did, and is said so, and so are the corrections the file
    // took before or after the refused one.
    if (m_bOpenWriteFailed && !written.isEmpty()) {
        QStringList names;
        for (int what : std::as_const(written))
            names << QStringLiteral("- ") + UiString(what);
        ReportOpenFailure(*this,
                          UiString(engine->UpgradedAtOpen() ? IDS_UPGRADED_SOME_CORRECTIONS_WRITTEN
                                                            : IDS_SOME_CORRECTIONS_WRITTEN) +
                              QStringLiteral("\n\n") + names.join(u'\n'),
                          engine->GetPath(true), m_strOpenWriteFailure);
    } else if (m_bOpenWriteFailed)
        ReportOpenFailure(
            *this,
            UiString(engine->UpgradedAtOpen() ? IDS_UPGRADED_CORRECTIONS_NOT_WRITTEN : 101982),
            engine->GetPath(true), m_strOpenWriteFailure);
    else
        TellCopyRangeNotes(m_bMarksDropped ? IDS_RANGES_MENDED_OR_DROPPED_ON_OPEN
                                           : IDS_RANGES_MENDED_ON_OPEN);
    m_copyRangeNotes.clear();
    m_bMarksDropped = false;
    if (!m_bOpenWriteFailed && !m_keyMarkNotes.isEmpty())
        ShowMessage(UiString(IDS_KEY_MARKS_SET_BACK) + QStringLiteral("\n\n") +
                        m_keyMarkNotes.join(u'\n'),
                    QString(), MSG_OK | MSG_ICONWARNING);
    m_keyMarkNotes.clear();
    if (!m_bOpenWriteFailed && !m_textSizeNotes.isEmpty())
        ShowMessage(UiString(IDS_TEXT_SIZES_SET) + QStringLiteral("\n\n") +
                        m_textSizeNotes.join(u'\n'),
                    QString(), MSG_OK | MSG_ICONWARNING);
    m_textSizeNotes.clear();
    if (m_pEngine) {
        QStringList unsorted = m_pEngine->TakeUnusableSortFields();
        unsorted.removeDuplicates();
        if (!unsorted.isEmpty())
            ShowMessage(UiString(IDS_SORT_FIELDS_UNUSABLE) + QStringLiteral("\n\n") +
                            unsorted.join(u'\n'),
                        QString(), MSG_OK | MSG_ICONWARNING);
    }
    TellUnreadableTexts();
    m_bOpenWriteFailed = false;
    m_strOpenWriteFailure.clear();
    return true;
}

bool CTalDoc::LoadProject(CDataEngine *engine, CTopicStore *target, bool showProgress,
                         bool codingRowsLater)
{
    CTopicStore *store = target;
    if (!target) {
        if (m_pEngine != engine)
            CloseProjectFile();
        m_pEngine = engine;
        m_store.SetEngine(engine);
        if (engine) {
            engine->SetIdleWriteBack(IDLE_WRITE_BACK_MSEC);
            engine->GetDatabase()->SetRefusalObserver([this] { TellRefusedWrite(); });
            engine->SetWriteBackRefused([this, engine](const CSqlError &error) {
                const QString path = engine->GetPath(true);
                QString text = UiFormat(UiString(CSqlDatabase::IsRefusalForRoom(error)
                                                     ? IDS_LOG_HOLDS_CHANGES_NOW
                                                     : IDS_LOG_HOLDS_CHANGES_NOW_NOT_ROOM),
                                        {QDir::toNativeSeparators(path),
                                         QDir::toNativeSeparators(path + QStringLiteral("-wal"))});
                if (!error.message.isEmpty())
                    text += QStringLiteral("\n\n") + error.message;
                ShowMessage(text, QString(), MSG_OK | MSG_ICONWARNING);
            });
        }
        store = &m_store;
        DefineMemoryTopics();
    } else if (!target->GetEngine()) {
        target->SetEngine(engine);
    }
    if (!engine)
        return true;

    // Why the first topic that could not be loaded failed: the engine tells
    // it afterwards (the loads after it would leave their own outcome).
    CSqlError firstFailure;
    for (int topicId : STORED_TOPIC_IDS) {
        if (showProgress) {
            const QString progress = LoadProgressText(topicId);
            if (!progress.isEmpty())
                SetProgressText(progress);
        }
        CTopic *topic = store->GetTopic(topicId);
        if (!topic)
            continue;
        // Every topic is tried, so that the caller sees the whole store; a
        // topic that cannot be loaded stays as the load left it, untouched
        // here, and the result is false.
        if (LoadStoredTopic(engine, topic, !(codingRowsLater && topicId == TOPIC_CODINGS)) ||
            firstFailure.IsError())
            continue;
        firstFailure = engine->LastError();
        if (!firstFailure.IsError()) {
            // Its description in the file is missing or unusable: the file
            // is not whole.
            QString table = topic->GetSource();
            for (const SchemaTopicRow &row : SchemaTopicRows())
                if (table.isEmpty() && row.id == topicId)
                    table = QString::fromLatin1(row.name);
            firstFailure.Set(SQLITE_CORRUPT, UiFormat(UiString(IDS_TABLE_NOT_READ), {table}));
        }
    }
    if (!firstFailure.IsError())
        return true;
    engine->GetDatabase()->Fail(firstFailure);
    return false;
}

bool CTalDoc::CloseProjectFile()
{
    if (!m_pEngine)
        return true;
    // The topics still listening to the engine let go of it first.
    for (int topic : STORED_TOPIC_IDS)
        if (CTopic *t = m_store.GetTopic(topic); t && t->GetListener() == m_pEngine)
            t->Clear();
    const QString path = m_pEngine->GetPath(true);
    const bool closed = !m_pEngine->IsOpen() || m_pEngine->Close();
    QString reason;
    bool forRoom = false;
    if (!closed) {
        // A write-back that failed earlier may say more than the close.
        const CSqlError &earlier = m_pEngine->GetDatabase()->WriteBackError();
        const CSqlError &cause = earlier.IsError() && (m_pEngine->LastError().code & 0xff) == SQLITE_BUSY
                                     ? earlier
                                     : m_pEngine->LastError();
        reason = cause.message;
        forRoom = CSqlDatabase::IsRefusalForRoom(cause);
    }
    m_store.SetEngine(nullptr);
    delete m_pEngine;
    m_pEngine = nullptr;
    if (!closed) {
        QString text = UiFormat(UiString(forRoom ? IDS_LOG_KEEPS_LAST_CHANGES
                                                 : IDS_LOG_KEEPS_LAST_CHANGES_NOT_ROOM),
                                {QDir::toNativeSeparators(path),
                                 QDir::toNativeSeparators(path + QStringLiteral("-wal"))});
        if (!reason.isEmpty())
            text += QStringLiteral("\n\n") + reason;
        ShowMessage(text, QString(), MSG_OK | MSG_ICONWARNING);
    }
    return closed;
}

bool CTalDoc::LoadStoredTopic(CDataEngine *engine, CTopic *topic, bool withRows)
{
    if (!(withRows ? engine->LoadTopic(topic) : engine->LoadTopicDefinition(topic)))
        return false;
    // Lists of codes show the id.
    if (topic->GetId() == TOPIC_CODEWORDS)
        topic->SetFieldState(0, FIELD_STATE_VISIBLE);
    ApplyCaptions(topic);
    return true;
}

void CTalDoc::RestoreAfterFailedWrite(const QString &reason, const QString &message,
                                      const KeptActivation *activation, bool tell)
{
    // A write refused while memory is put back is not put back again.
    if (m_bRestoring || !m_pEngine)
        return;
    m_bRestoring = true;
    // Activation lives in memory only: it is read before the rows go.
    const KeptActivation kept = activation || m_bOpening ? KeptActivation() : KeepActivation();
    CSqlDatabase *db = m_pEngine->GetDatabase();
    // The command already told the user of a refused write (a merge the
    // disk refused, then the trees' order it stores at its end): memory is
    // put back all the same, and nothing more is said.
    const bool toldInCommand = db->RefusalToldInCommand();
    // The write the file refused first is the cause; a later failure of the
    // same work (a rollback that found the transaction gone) is its echo.
    // The disk is named only when it was the disk that refused.
    const CSqlError cause = db->Refusal().IsError() ? db->Refusal() : m_pEngine->LastError();
    m_plainTexts.Clear();
    for (int topicId : STORED_TOPIC_IDS) {
        if (CTopic *topic = m_store.GetTopic(topicId))
            LoadStoredTopic(m_pEngine, topic);
    }
    if (m_bOpening) {
        ++m_nOpenRefusals;
        if (!m_bOpenWriteFailed) {
            m_bOpenWriteFailed = true;
            m_strOpenWriteFailure = cause.InTemporaryFolder() ? FailureReasonText(cause) : reason;
        }
    } else {
        // The panes start over as after opening: activation and the
        // retrieved segments were memory only and go as well, until the
        // activation is given back.
        const CTopic *texts = m_store.GetTopic(TOPIC_TEXTS);
        if (!texts || !texts->HasKey(m_nOpenTextId))
            m_nOpenTextId = 0;
        m_nActivatedTexts = 0;
        m_nActivatedCodes = 0;
        m_nRetrievedCodings = 0;
        // The windows keep what they showed: the open text comes back into
        // the browser with its marks, selections stay where they were.
        m_panes.ReloadAll(
            [this] {
                PopulatePanes(false);
                if (m_nOpenTextId != 0)
                    ShowOpenText();
            },
            [this](int topic, int id) { return RowExists(m_store, topic, id); });
    }
    // Told from before the message shows: the command's other refused
    // writes, and a write-back of the log refused while it shows or right
    // after it, are the same story. (The reason may be the refusal's own
    // words, which that clears.)
    const QString because = reason;
    db->RefusalTold();
    const bool tellNow = tell && !m_bOpening && !toldInCommand;
    if (tellNow && !message.isEmpty())
        ShowMessage(message, QString(), MSG_OK | MSG_ICONERROR);
    else if (tellNow)
        TellRefusedChanges(*this, cause, m_pEngine->GetPath(true), because);
    m_bRestoring = false;
    if (!m_bOpening)
        GiveBackActivation(activation ? *activation : kept);
}

void CTalDoc::TellRefusalKeptInWindow(const QString &text)
{
    if (m_pEngine && m_pEngine->GetDatabase()->Refusal().IsError())
        m_pEngine->GetDatabase()->RefusalTold();
    ShowMessage(text, QString(), MSG_OK | MSG_ICONWARNING);
}

void CTalDoc::TellKeysUsedUp(int topicId)
{
    // A loop that makes objects hears it once.
    if (CCommandScope::UnderWay()) {
        if (m_keysUsedUpToldIn == CCommandScope::Serial())
            return;
        m_keysUsedUpToldIn = CCommandScope::Serial();
    }
    const CTopic *topic = m_store.GetTopic(topicId);
    ShowMessage(UiFormat(UiString(IDS_KEYS_USED_UP),
                         {topic ? topic->GetName() : QString::number(topicId),
                          QString::number(std::numeric_limits<int>::max())}),
                QString(), MSG_OK | MSG_ICONWARNING);
}

void CTalDoc::TellRefusedWrite()
{
    // An opening and a restoring tell their own.
    if (!m_pEngine || m_bOpening || m_bRestoring)
        return;
    CSqlDatabase *db = m_pEngine->GetDatabase();
    if (!db->Refusal().IsError())
        return;
    // A text under edit keeps its editor and what was typed: memory is not
    // loaded again beneath it; the user is told all the same.
    if (m_releaseEditedText) {
        const CSqlError refusal = db->Refusal();
        db->RefusalTold();
        TellRefusedChanges(*this, refusal, m_pEngine->GetPath(true), refusal.message);
        return;
    }
    RestoreAfterFailedWrite(db->Refusal().message);
}

CTalDoc::KeptActivation CTalDoc::KeepActivation()
{
    KeptActivation kept;
    for (auto [topic, list] :
         {std::pair{TOPIC_TEXTS, &kept.texts}, std::pair{TOPIC_CODEWORDS, &kept.codes}}) {
        CRowScanner rows(m_store, topic,
                         {topic == TOPIC_TEXTS ? TEXT_FIELD_STATE : CODE_FIELD_STATE});
        for (int r = 0; r < rows.GetRowCount(); ++r)
            if (rows.Get(r, 0) & OBJECT_STATE_ACTIVE)
                list->append(rows.GetKey(r));
    }
    return kept;
}

void CTalDoc::GiveBackActivation(const KeptActivation &kept)
{
    for (qsizetype i = 0; i < kept.texts.size(); ++i)
        if (RowExists(m_store, TOPIC_TEXTS, kept.texts.at(i)))
            SetTextActivation(kept.texts.at(i), true, i + 1 == kept.texts.size());
    for (qsizetype i = 0; i < kept.codes.size(); ++i)
        if (RowExists(m_store, TOPIC_CODEWORDS, kept.codes.at(i)))
            SetCodeActivation(kept.codes.at(i), true, i + 1 == kept.codes.size(), false, false);
}

void CTalDoc::DefineMemoryTopics()
{
    for (int topicId : {TOPIC_VARIABLES, TOPIC_LINK_PAIRS, TOPIC_SEARCH_HITS, TOPIC_DICT_CATEGORIES,
                        TOPIC_DICT_WORDS}) {
        CTopic *topic = m_store.GetTopic(topicId);
        // A topic that still has its fields (no project was closed in between)
        // keeps them: adding them again would give every id twice.
        if (!topic || topic->GetFieldCount() > 0)
            continue;
        if (topicId == TOPIC_DICT_CATEGORIES) {
            topic->SetTemplate(QStringLiteral("$2"), TEMPLATE_NAME);
            topic->SetTemplate(QStringLiteral("$4;\\;$2"), TEMPLATE_FULL_NAME);
            topic->SetTemplate(QStringLiteral("$4;\\;$2"), TEMPLATE_ANNOTATION);
        } else if (topicId == TOPIC_DICT_WORDS) {
            for (int which : {TEMPLATE_NAME, TEMPLATE_FULL_NAME, TEMPLATE_ANNOTATION})
                topic->SetTemplate(QStringLiteral("$3"), which);
        }
        for (const MemoryField &field : MemoryTopicFields(topicId))
            topic->AddField(
                FieldDef(field.id, field.name, QString(), field.type, field.state, field.parent));
    }
}
