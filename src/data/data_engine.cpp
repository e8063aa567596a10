#include "data/data_engine.h"

#include "data/field_def.h"
#include "data/model_record.h"
#include "data/packed_blob.h"
#include "data/pane_records.h"
#include "data/project_consistency.h"
#include "data/project_schema.h"
#include "data/row_cursor.h"
#include "data/sql_recordset.h"
#include "data/text_table.h"
#include "data/topic.h"
#include "data/topic_ids.h"
#include "platform/locale_text.h"
#include "platform/sql_statement.h"
#include "platform/sql_table_def.h"
#include "platform/sql_transaction.h"
#include "platform/ui_strings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace
{

// The project file is refused for the layout of a table (101983) after the
// open had rewritten its header.
constexpr int IDS_LAYOUT_REFUSED_HEADER_REWRITTEN = 180306;
// The list of tables names a table the file does not hold (file, name, table).
constexpr int IDS_TABLE_LIST_NAMES_NO_TABLE = 181309;

QString Q(const QString &name)
{
    return CSqlDatabase::QuoteName(name);
}

// A value read from the file, as a message names it: a damaged one may be of
// any length and hold anything.
QString EchoedValue(const QString &value)
{
    constexpr int MAX_ECHOED = 40;
    QString shown = value.left(MAX_ECHOED);
    for (QChar &c : shown)
        if (!c.isPrint())
            c = u'?';
    return value.size() > MAX_ECHOED ? shown + QStringLiteral("\u2026") : shown;
}

CSqlValue Int(qint64 value)
{
    return CSqlValue::FromInt(value);
}

CSqlValue Txt(const QString &text)
{
    return CSqlValue::FromText(text);
}

// The setup keys under which a topic's marks are kept (CTopic::GetKeyMark,
// CTopic::GetFieldMark). Files that never lost the newest row or field of a
// topic have none: their largest key or field id is the mark.
QString KeyMarkSetupKey(int topicId)
{
    return QStringLiteral("HighestKey%1").arg(topicId);
}

// The models' mark, kept as a topic's is.
QString ModelKeyMarkSetupKey()
{
    return QStringLiteral("HighestKeyModels");
}

QString FieldMarkSetupKey(int topicId)
{
    return QStringLiteral("HighestField%1").arg(topicId);
}

// A mark kept in the file, 0 when there is none or it is no number; false
// when it could not be read.
bool ReadMark(CSqlDatabase &db, const QString &setupKey, int &mark)
{
    const CSqlValue value = db.QueryValue(
        QStringLiteral("SELECT [Value] FROM [sys_Setup] WHERE [Key]=?1;"), {Txt(setupKey)});
    if (db.LastError().IsError())
        return false;
    bool isNumber = false;
    const int stored = value.ToText().toInt(&isNumber);
    mark = isNumber && stored > 0 ? stored : 0;
    return true;
}

// A cell bound to a field of a row copy; without a row, a cell of the field
// that is bound later.
FieldCell CellOf(const FieldDef &def, unsigned char *row)
{
    FieldCell cell;
    static_cast<FieldDef &>(cell) = def;
    cell.m_cell = row ? row + def.m_offset : nullptr;
    return cell;
}

// A variable's value as its text in the project reads back.
void SetCellFromStoredText(FieldCell &cell, const QString &text)
{
    if (cell.m_type == FIELD_TYPE_DOUBLE) {
        cell.SetDouble(ReadStoredNumber(text));
    } else if (cell.m_type == FIELD_TYPE_DATE) {
        // A text no form reads is no date: the cell shows nothing, and the
        // stored text stays as it is (StoredValueText).
        OleDateTime value;
        QDateTime dateTime;
        if (ReadDateText(text, &dateTime))
            value.m_date = OleDateFromDateTime(dateTime);
        else
            value.m_status = OLE_DATE_INVALID;
        cell.SetDate(value);
    } else {
        cell.SetFromText(text);
    }
}

// A variable's value as it is stored: decimals and dates in one form for
// every locale, the others as shown. Null for a date cell that holds no
// date, whose stored text must not be replaced.
std::optional<QString> StoredValueText(const FieldCell &cell)
{
    switch (cell.m_type) {
    case FIELD_TYPE_DOUBLE:
        return StoredNumberText(cell.GetDouble());
    case FIELD_TYPE_DATE: {
        const OleDateTime value = cell.GetDate();
        const QString text =
            value.IsValid() ? StoredDateText(DateTimeFromOleDate(value.m_date)) : QString();
        if (text.isEmpty())
            return std::nullopt;
        return text;
    }
    default:
        return cell.GetValueText();
    }
}

bool IsStoredColumnField(const FieldDef &def)
{
    return (def.m_state & (FIELD_STATE_TRANSIENT | FIELD_STATE_VARIABLE)) == 0 && def.m_size > 0;
}

bool IsVariable(const FieldDef &def)
{
    return (def.m_state & FIELD_STATE_VARIABLE) != 0;
}

// Gives each field id of a topic that `select` lists the number `map` makes
// of it, through `update` (?1 the new id, ?2 the topic, ?3 the old id). The
// ids come highest first, so that no id is taken twice on the way.
bool RenumberIds(CSqlDatabase &db, const QString &select, const QString &update, int topicId,
                 const std::function<int(int)> &map)
{
    QList<int> ids;
    {
        CSqlDynaset rs(&db);
        if (!rs.Open(select, {Int(topicId)}))
            return false;
        for (; !rs.IsEOF(); rs.MoveNext())
            ids << int(rs.GetValueAt(0).ToInt());
    }
    for (int id : ids) {
        const int to = map(id);
        if (to != id && !db.Execute(update, {Int(to), Int(topicId), Int(id)}))
            return false;
    }
    return true;
}

// The quoted table of a stored topic and its key field; false for a topic
// without a table or key column.
bool StoredTableOf(const CTopic &topic, QString *table, const FieldDef **keyField)
{
    *keyField = topic.FindField(0);
    *table = Q(topic.GetSource());
    return *keyField && !table->isEmpty() && !Q((*keyField)->m_source).isEmpty();
}

// The header of the database file, which the switch to write-ahead
// journalling and every later write to the file's first page rewrite.
QByteArray FileHeader(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(100) : QByteArray();
}

} // namespace

CDataEngine::CDataEngine(const QString &role)
    : m_version(QString::fromLatin1(DATA_ENGINE_VERSION)), m_role(role)
{
}

CDataEngine::~CDataEngine()
{
    m_db.SetCommitObserver({});
    m_db.SetCommandObserver({});
    m_db.Close();
}

bool CDataEngine::IsOpen() const
{
    return m_db.IsOpen();
}

bool CDataEngine::Close()
{
    if (m_idleWriteBack)
        m_idleWriteBack->stop();
    const bool closed = m_db.Close();
    m_columns.clear();
    m_writePlans.clear();
    return closed;
}

void CDataEngine::Abandon()
{
    if (m_idleWriteBack)
        m_idleWriteBack->stop();
    m_db.Abandon();
    m_columns.clear();
    m_writePlans.clear();
}

void CDataEngine::SetIdleWriteBack(int msec)
{
    if (msec <= 0) {
        // A write-back under way hands its end to the timer.
        m_db.FinishWriteBack();
        m_db.SetCommitObserver({});
        m_db.SetCommandObserver({});
        m_idleWriteBack.reset();
        return;
    }
    m_idleMsec = msec;
    if (!m_idleWriteBack) {
        m_idleWriteBack = std::make_unique<QTimer>();
        m_idleWriteBack->setSingleShot(true);
        QObject::connect(m_idleWriteBack.get(), &QTimer::timeout, [this] { WriteBackFromTimer(); });
    }
    m_db.SetCommitObserver([this] { m_idleWriteBack->start(m_idleMsec); });
    // Once a command has returned, when the user has paused for a moment:
    // commands in quick succession (a key held down, a script of them) share
    // one write-back instead of each waiting for the one before.
    m_db.SetCommandObserver([this] { m_idleWriteBack->start(AFTER_COMMAND_MSEC); });
}

void CDataEngine::WriteBackFromTimer()
{
    // One under way ends by looking whether another is due.
    if (!m_db.IsOpen() || m_db.WriteBackUnderWay())
        return;
    // The write-back waits for the disk on a thread of its own; its outcome
    // is taken here, on the window's thread. An outcome arriving after the
    // database was closed (and its write-back taken with it) is let go.
    const quint64 serial = ++m_writeBacksStarted;
    QTimer *timer = m_idleWriteBack.get();
    const bool started = m_db.StartWriteBack([this, timer, serial] {
        QMetaObject::invokeMethod(
            timer,
            [this, serial] {
                if (serial == m_writeBacksStarted && m_db.WriteBackUnderWay())
                    WriteBackEnded(m_db.FinishWriteBack());
            },
            Qt::QueuedConnection);
    });
    // Without a thread of its own it is done here.
    if (!started && m_db.WriteBackDue())
        WriteBackEnded(m_db.WriteBackNow());
}

void CDataEngine::WriteBackEnded(CSqlDatabase::WriteBack outcome)
{
    switch (outcome) {
    case CSqlDatabase::WriteBack::Busy:
        // A transaction or a read under way is waited out.
        m_idleWriteBack->start(m_idleMsec);
        break;
    case CSqlDatabase::WriteBack::Done:
        m_refusalTold = false;
        // Commands that committed meanwhile are written back next.
        if (m_db.WriteBackDue())
            m_idleWriteBack->start(AFTER_COMMAND_MSEC);
        break;
    case CSqlDatabase::WriteBack::Failed:
        TellWriteBackRefused();
        break;
    }
}

void CDataEngine::TellWriteBackRefused()
{
    // From here on the file alone lacks what the log holds: the user hears
    // it once, until a write-back succeeds again.
    if (m_refusalTold || !m_writeBackRefused || !m_db.IsOpen() || !m_db.WriteBackError().IsError())
        return;
    // A command under way may yet have a write of its own refused by the
    // same disk: it is decided once the command has ended.
    if (CCommandScope::UnderWay()) {
        CCommandScope::AfterCommand(m_idleWriteBack.get(), [this] { TellWriteBackRefused(); });
        return;
    }
    // A refused step the user was just told of (the log holds nothing of
    // it) told the full disk: this is the same story. The write-back waits
    // for the next command that writes, and tells its refusal then.
    if (m_db.RefusalToldSinceLastCommit())
        return;
    m_refusalTold = true;
    m_writeBackRefused(m_db.WriteBackError());
}

bool CDataEngine::OpenDatabase(const QString &path)
{
    Close();
    m_path = path;
    m_layoutTable.clear();
    m_tableListFault.clear();
    m_recoveryFault.clear();
    m_upgradedAtOpen = false;
    m_headerBeforeOpen.clear();
    m_version = QString::fromLatin1(DATA_ENGINE_VERSION);
    if (!QFileInfo::exists(path)) {
        if (!CreateDatabase(path)) {
            m_path.clear();
            return false;
        }
    } else {
        m_headerBeforeOpen = FileHeader(path);
        // The setup is read before anything is written, so a file that is no
        // project is refused untouched.
        // A version this program does not know is refused before the switch
        // to write-ahead journalling touches the file.
        // A file of this version whose layout is not the one this program
        // reads is refused here too, still untouched.
        bool unknownVersion = false;
        const bool opened =
            m_db.Open(path, SqlOpenMode::Exclusive, [this, &path, &unknownVersion](CSqlDatabase &) {
                if (!ReadSetup())
                    return false;
                unknownVersion = !SchemaVersions().contains(m_version);
                if (unknownVersion)
                    return false;
                const bool current = m_version == QLatin1String(DATA_ENGINE_VERSION);
                if (!CheckTableList(path, false))
                    return false;
                // An older file's layout is checked once it was upgraded.
                if (!current)
                    return true;
                return CheckStoredLayout() && RecoveredRowsHangTogether();
            });
        if (!opened) {
            // The caller tells that the log beside the file is not its own,
            // or what it would make of the project.
            if (m_db.LogNotOfFile() || !m_recoveryFault.isEmpty() || m_db.RecoveryCopiesFailed())
                return false;
            if (unknownVersion) {
                m_db.Fail(SQLITE_ERROR, QStringLiteral("Unknown project file version %1.")
                                            .arg(EchoedValue(m_version)));
                if (m_reportError)
                    m_reportError(UiString(57788));
            }
            if (!m_tableListFault.isEmpty() && m_reportError)
                m_reportError(m_tableListFault);
            ReportBadLayout(path);
            return false;
        }
    }
    if (m_version == QLatin1String(DATA_ENGINE_VERSION))
        return true;
    if (RunUpgrades()) {
        m_upgradedAtOpen = true;
        return true;
    }
    if (m_db.LogNotOfFile() || !m_recoveryFault.isEmpty())
        return false;
    // A step the file or a temporary file of the library had no room for
    // is no fault of the version: the caller tells the refusal itself.
    if (CSqlDatabase::IsWriteRefusal(m_db.LastError().code))
        return false;
    // The upgrade wrote the file's header for its log: the layout's refusal
    // says so.
    if (!m_tableListFault.isEmpty() && m_layoutTable.isEmpty())
        m_layoutTable = m_tableListTable;
    if (!ReportBadLayout(path) && m_reportError)
        m_reportError(UiString(57788));
    return false;
}

bool CDataEngine::ReportBadLayout(const QString &path)
{
    if (m_layoutTable.isEmpty())
        return false;
    // An older file is checked once upgraded: by then the open had switched
    // it to write-ahead journalling, which rewrote its header, although its
    // tables and rows are as they were.
    const int text =
        FileHeader(path) != m_headerBeforeOpen ? IDS_LAYOUT_REFUSED_HEADER_REWRITTEN : 101983;
    if (m_reportError)
        m_reportError(UiFormat(UiString(text), {QDir::toNativeSeparators(path), m_layoutTable}));
    return true;
}

bool CDataEngine::RecoveredRowsHangTogether()
{
    if (!m_db.RecoversLog())
        return true;
    // Exchange and teamwork files keep other counts in their counters.
    const ConsistencyScope scope = m_role == QLatin1String(DATA_ROLE_MAIN)
                                       ? ConsistencyScope::ReferencesAndCounters
                                       : ConsistencyScope::References;
    QString fault;
    if (CheckProjectConsistency(m_db, scope, fault))
        return true;
    m_recoveryFault = fault.isEmpty() ? QStringLiteral("unreadable rows") : fault;
    m_db.Fail(SQLITE_CORRUPT, m_recoveryFault);
    return false;
}

bool CDataEngine::RunUpgrades()
{
    struct Step {
        const char *from;
        const char *to;
        bool (CDataEngine::*run)();
    };
    static const Step steps[] = {
        {"010406", "020524", &CDataEngine::UpgradeTo020524},
        {"020524", "020905", &CDataEngine::UpgradeTo020905},
        {"020905", "030419", &CDataEngine::UpgradeTo030419},
        {"030419", "040328", &CDataEngine::UpgradeTo040328},
        {"040328", "050829", &CDataEngine::UpgradeTo050829},
        {"050829", "060909", &CDataEngine::UpgradeTo060909},
        {"060909", "061229", &CDataEngine::UpgradeTo061229},
        {"061229", "080302", &CDataEngine::UpgradeTo080302},
    };
    const char *failedStep = nullptr;
    CSqlError stepError;
    bool kept = true;
    {
        // Each step commits on its own; around them one more transaction lets
        // the layout check of the upgraded file refuse it with none of the
        // steps kept. Otherwise it keeps every step that succeeded.
        CSqlTransaction outer(&m_db);
        for (const Step &step : steps) {
            if (m_version != QLatin1String(step.from))
                continue;
            if (!(this->*step.run)()) {
                // The step rolled back; the file stays at its previous version.
                failedStep = step.to;
                stepError = m_db.LastError();
                break;
            }
            m_version = QString::fromLatin1(step.to);
        }
        if (!failedStep && m_version == QLatin1String(DATA_ENGINE_VERSION) &&
            (!CheckStoredLayout() || !CheckTableList(m_path, true) ||
             !RecoveredRowsHangTogether()))
            kept = false;
        if (kept && outer.IsActive() && !outer.Commit())
            kept = false;
    }
    if (failedStep || !kept) {
        const CSqlError error = failedStep ? stepError : m_db.LastError();
        // Steps before a failed one are kept and written back; a refused
        // layout keeps none of them, and the file and a log beside it stay
        // as they were. So does a file that took in a log of an earlier
        // session: nothing of that is kept unless the whole open succeeds.
        if (kept && !m_db.RecoversLog())
            Close();
        else
            Abandon();
        if (m_db.LogNotOfFile() || !m_recoveryFault.isEmpty())
            return false;
        if (!error.IsError())
            m_db.Fail(SQLITE_ERROR,
                      QStringLiteral("The upgrade to %1 failed.")
                          .arg(QLatin1String(failedStep ? failedStep : DATA_ENGINE_VERSION)));
        else
            m_db.Fail(error);
        return false;
    }
    if (m_version != QLatin1String(DATA_ENGINE_VERSION)) {
        m_db.Fail(SQLITE_ERROR,
                  QStringLiteral("Unknown project file version %1.").arg(EchoedValue(m_version)));
        Abandon();
        return false;
    }
    return true;
}

bool CDataEngine::CreateDatabase(const QString &path)
{
    Close();
    if (!m_db.Create(path, m_createsTemporary))
        return false;
    m_path = path;
    bool ok;
    {
        CSqlTransaction transaction(&m_db);
        ok = transaction.IsActive();
        for (const SchemaTable &table : SchemaTables()) {
            if (ok)
                ok = CreateSchemaTable(&m_db, table.name);
        }
        for (const SchemaTopicRow &row : SchemaTopicRows()) {
            if (ok)
                ok = InsertSchemaTopicRow(&m_db, row.id);
        }
        for (const SchemaFieldRow &row : SchemaFieldRows()) {
            if (ok)
                ok = InsertFieldRow(&m_db, row);
        }
        const QString insert =
            QStringLiteral("INSERT INTO [sys_Setup] ([Key],[Value]) VALUES (?1,?2)");
        ok = ok && m_db.Execute(insert, {Txt(QStringLiteral("DataEngine")), Txt(m_version)}) &&
             m_db.Execute(insert, {Txt(QStringLiteral("DataType")), Txt(m_role)}) &&
             m_db.Execute(insert, {Txt(QStringLiteral("MOD")),
                                   Txt(QString::fromLatin1(DATA_ENGINE_VERSION))}) &&
             transaction.Commit();
    }
    if (!ok) {
        // Nothing half-made stays behind: the file is ours, made just now.
        const CSqlError error = m_db.LastError();
        Close();
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        m_db.Fail(error.code ? error.code : SQLITE_ERROR, error.message);
        return false;
    }
    return true;
}

bool CDataEngine::CheckStoredLayout()
{
    // Rows are fixed-width records whose cells follow the fields in id order,
    // and the document reads them through fixed record layouts. A file whose
    // fields differ there would be read wrongly everywhere (a code id read
    // from a text cell is 0, which marks a row the next retrieval deletes).
    auto sameCell = [](int a, int b) {
        auto isInt = [](int type) { return type == FIELD_TYPE_INT || type == FIELD_TYPE_BOOL; };
        return a == b || (isInt(a) && isInt(b));
    };
    for (const SchemaTopicRow &topicRow : SchemaTopicRows()) {
        std::vector<const SchemaFieldRow *> expected;
        for (const SchemaFieldRow &row : SchemaFieldRows())
            if (row.topicId == topicRow.id)
                expected.push_back(&row);
        std::sort(expected.begin(), expected.end(),
                  [](const SchemaFieldRow *a, const SchemaFieldRow *b) { return a->id < b->id; });
        CSqlDynaset rs(&m_db);
        if (!rs.Open(QStringLiteral("SELECT [ID],[Type] FROM [sys_Fields] WHERE [TopicID]=?1 "
                                    "ORDER BY [ID];"),
                     {Int(topicRow.id)}))
            return false;
        QString problem;
        for (const SchemaFieldRow *want : expected) {
            if (rs.IsEOF()) {
                problem = QStringLiteral("field %1 is missing").arg(want->id);
                break;
            }
            const int id = int(rs.GetValueAt(0).ToInt());
            const int type = int(rs.GetValueAt(1).ToInt());
            if (id != want->id || !sameCell(type, want->type)) {
                problem = id != want->id
                              ? QStringLiteral("field %1 is missing").arg(want->id)
                              : QStringLiteral("field %1 has type %2 instead of %3")
                                    .arg(QString::number(id), QString::number(type),
                                         QString::number(want->type));
                break;
            }
            rs.MoveNext();
        }
        if (m_db.LastError().IsError())
            return false;
        if (!problem.isEmpty()) {
            m_layoutTable = QString::fromLatin1(topicRow.name);
            return m_db.Fail(SQLITE_CORRUPT,
                             QStringLiteral("The table %1 is not laid out as expected: %2.")
                                 .arg(m_layoutTable, problem));
        }
    }
    return true;
}

bool CDataEngine::CheckTableList(const QString &path, bool complete)
{
    // Each project table is read from the table its row of the list names:
    // one the file lacks would refuse the project only once it is loaded,
    // after an upgrade had been written.
    for (const SchemaTopicRow &topicRow : SchemaTopicRows()) {
        CSqlDynaset rs(&m_db);
        if (!rs.Open(QStringLiteral("SELECT [Source] FROM [sys_Topics] WHERE [ID]=?1;"),
                     {Int(topicRow.id)}))
            return false;
        if (rs.IsEOF() && !complete)
            continue;
        const QString source = rs.IsEOF() ? QString() : rs.GetValueAt(0).ToText();
        if (m_db.LastError().IsError())
            return false;
        if (!rs.IsEOF() && (source.isEmpty() || CSqlTableDef(&m_db, source).Exists()))
            continue;
        const QString table = QString::fromLatin1(topicRow.name);
        m_tableListTable = table;
        m_tableListFault = UiFormat(UiString(IDS_TABLE_LIST_NAMES_NO_TABLE),
                                    {QDir::toNativeSeparators(path), EchoedValue(source), table});
        return m_db.Fail(SQLITE_CORRUPT,
                         QStringLiteral("The list of tables names \"%1\" for the table %2, which "
                                        "the file does not hold.")
                             .arg(EchoedValue(source), table));
    }
    return true;
}

bool CDataEngine::ReadSetup()
{
    CSqlDynaset rs(&m_db);
    if (!rs.Open(QStringLiteral("SELECT [Key], [Value] FROM [sys_Setup];")))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const QString key = rs.GetValueAt(0).ToText();
        if (key == QLatin1String("DataEngine"))
            m_version = rs.GetValueAt(1).ToText();
        else if (key == QLatin1String("DataType"))
            m_role = rs.GetValueAt(1).ToText();
    }
    return !m_db.LastError().IsError();
}

bool CDataEngine::Execute(const QString &sql)
{
    return m_db.Execute(sql);
}

bool CDataEngine::Compact(const QString &targetPath, QString &errorText)
{
    if (!m_db.CompactInto(targetPath)) {
        errorText = m_db.LastError().message;
        return false;
    }
    return true;
}

std::unique_ptr<CSqlTransaction> CDataEngine::BeginBulk()
{
    return std::make_unique<CSqlTransaction>(&m_db);
}

QString CDataEngine::GetPath(bool fullPath) const
{
    if (!m_db.IsOpen())
        return QString();
    if (fullPath)
        return m_path;
    const int slash =
        qMax(m_path.lastIndexOf(QLatin1Char('/')), m_path.lastIndexOf(QLatin1Char('\\')));
    return m_path.left(slash + 1);
}

// ---------------------------------------------------------------- schema helpers

QStringList CDataEngine::TableColumns(const QString &table)
{
    auto it = m_columns.constFind(table);
    if (it != m_columns.constEnd())
        return it.value();
    const QStringList columns = CSqlTableDef(&m_db, table).GetColumnNames();
    if (!columns.isEmpty())
        m_columns.insert(table, columns);
    return columns;
}

void CDataEngine::ForgetColumns(const QString &table)
{
    m_columns.remove(table);
    m_writePlans.clear();
}

bool CDataEngine::CreateField(CSqlTableDef &table, const QString &column, int fieldType,
                              int ordinalPosition)
{
    CSqlColumnDef def;
    if (!ColumnForFieldType(fieldType, column, &def))
        return false;
    ForgetColumns(table.GetName());
    return table.AddColumn(def, ordinalPosition);
}

bool CDataEngine::AddColumn(const QString &table, const QString &column, int fieldType,
                            int position)
{
    CSqlTableDef def(&m_db, table);
    return CreateField(def, column, fieldType, position);
}

bool CDataEngine::RowExists(const QString &existsSql, int key, bool *exists)
{
    *exists = false;
    m_db.ClearError();
    sqlite3_stmt *stmt = m_db.CachedStatement(existsSql);
    if (!stmt)
        return false;
    sqlite3_bind_int(stmt, 1, key);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return m_db.Fail(rc);
    *exists = rc == SQLITE_ROW;
    return true;
}

// ---------------------------------------------------------------- upgrades

bool CDataEngine::WriteVersion(const QString &version)
{
    return m_db.Execute(
        QStringLiteral("UPDATE [sys_Setup] SET [Value]=?1 WHERE [Key]='DataEngine';"),
        {Txt(version)});
}

bool CDataEngine::RunStep(const QString &target, const std::function<bool()> &step)
{
    if (!m_db.IsOpen())
        return false;
    CSqlTransaction transaction(&m_db);
    if (!transaction.IsActive() || !step() || !WriteVersion(target))
        return false;
    m_columns.clear();
    m_writePlans.clear();
    return transaction.Commit();
}

bool CDataEngine::RenumberFields(int topicId, const std::function<int(int)> &map, bool values)
{
    if (!RenumberIds(m_db,
                     QStringLiteral("SELECT [ID] FROM [sys_Fields] WHERE [TopicID]=?1 ORDER BY [ID] DESC"),
                     QStringLiteral("UPDATE [sys_Fields] SET [ID]=?1 WHERE [TopicID]=?2 AND [ID]=?3"),
                     topicId, map))
        return false;
    if (!values)
        return true;
    return RenumberIds(
        m_db,
        QStringLiteral("SELECT DISTINCT [FieldID] FROM [sys_Values] WHERE [TopicID]=?1 "
                       "ORDER BY [FieldID] DESC"),
        QStringLiteral("UPDATE [sys_Values] SET [FieldID]=?1 WHERE [TopicID]=?2 AND [FieldID]=?3"),
        topicId, map);
}

bool CDataEngine::UpgradeTo020524()
{
    return RunStep(QStringLiteral("020524"),
                   [this] { return CreateSchemaTable(&m_db, QStringLiteral("sys_Values")); });
}

bool CDataEngine::UpgradeTo020905()
{
    return RunStep(QStringLiteral("020905"), [this] {
        return m_db.Execute(
            QStringLiteral("INSERT INTO [sys_Setup] ([Key],[Value]) VALUES ('RichText','1')"));
    });
}

bool CDataEngine::UpgradeTo030419()
{
    const bool ok = RunStep(QStringLiteral("030419"), [this] {
        auto field = [this](int topic, int id, const char *name, const char *source, int type,
                            int state, int parent) {
            return InsertFieldRow(&m_db, {topic, id, name, source, type, state, parent});
        };
        const QString codewords = QStringLiteral("Codewords");
        const QString codings = QStringLiteral("Codings");
        const QString memos = QStringLiteral("Memos");
        const QString texts = QStringLiteral("Texts");
        return AddColumn(codewords, QStringLiteral("Author"), 2, 10) &&
               AddColumn(codewords, QStringLiteral("Date"), 5, 11) &&
               AddColumn(codewords, QStringLiteral("Variable"), 1, 12) &&
               field(8, 9, "Author", "Author", 2, 1, 0) && field(8, 10, "Date", "Date", 5, 1, 0) &&
               field(8, 11, "Variable", "Variable", 1, 9, 0) &&
               AddColumn(codings, QStringLiteral("Author"), 2, 13) &&
               AddColumn(codings, QStringLiteral("Date"), 5, 14) &&
               field(10, 12, "Author", "Author", 2, 1, 0) &&
               field(10, 13, "Date", "Date", 5, 1, 0) &&
               RenumberFields(
                   11, [](int id) { return id == 1   ? 2
                                           : id == 2 ? 4
                                           : id >= 3 ? id + 3
                                                     : id; },
                   false) &&
               AddColumn(memos, QStringLiteral("GroupID"), 1, 2) &&
               AddColumn(memos, QStringLiteral("Paragraph"), 1, 4) &&
               AddColumn(memos, QStringLiteral("SetID"), 1, 6) &&
               field(11, 1, "GroupID", "GroupID", 1, 1, 2) &&
               field(11, 3, "Paragraph", "Paragraph", 1, 1, 0) &&
               field(11, 5, "SetID", "SetID", 1, 1, 4) &&
               m_db.Execute(QStringLiteral(
                   "UPDATE [sys_Fields] SET [State]=1 WHERE [TopicID]=11 AND [ID]=9")) &&
               RenumberFields(
                   5, [](int id) { return id > 8 ? id + 4 : id; }, true) &&
               AddColumn(texts, QStringLiteral("Memos"), 1, 10) &&
               AddColumn(texts, QStringLiteral("MemoID"), 1, 11) &&
               AddColumn(texts, QStringLiteral("Author"), 2, 12) &&
               AddColumn(texts, QStringLiteral("Size"), 1, 13) &&
               field(5, 9, "Memos", "Memos", 1, 1, 0) &&
               field(5, 10, "MemoID", "MemoID", 1, 9, 0) &&
               field(5, 11, "Author", "Author", 2, 1, 0) && field(5, 12, "Size", "Size", 1, 1, 0) &&
               AddColumn(QStringLiteral("Textgroups"), QStringLiteral("MemoID"), 1, 5) &&
               field(2, 4, "MemoID", "MemoID", 1, 9, 0) &&
               AddColumn(QStringLiteral("Textsets"), QStringLiteral("MemoID"), 1, 5) &&
               field(4, 4, "MemoID", "MemoID", 1, 9, 0) &&
               CreateSchemaTable(&m_db, QStringLiteral("Links")) &&
               InsertSchemaFieldRows(&m_db, 12) && InsertSchemaTopicRow(&m_db, 12);
    });
    // The memo overview's column settings name field ids that moved.
    if (ok && m_writeProfile) {
        const QString section = QStringLiteral("ObjList%1").arg(11);
        for (int i = 1; i <= 13; ++i)
            m_writeProfile(section, QStringLiteral("Field%1").arg(i), QString());
    }
    return ok;
}

bool CDataEngine::UpgradeTo040328()
{
    return RunStep(QStringLiteral("040328"), [this] {
        return AddColumn(QStringLiteral("Codings"), QStringLiteral("Comment"), 2, 15) &&
               InsertFieldRow(&m_db, {10, 14, "Comment", "Comment", 2, 65, 0});
    });
}

bool CDataEngine::UpgradeTo050829()
{
    return RunStep(QStringLiteral("050829"), [this] {
        QString mod;
        const CSqlValue value =
            m_db.QueryValue(QStringLiteral("SELECT [Value] FROM [sys_Setup] WHERE [Key]='MOD'"));
        if (m_db.LastError().IsError())
            return false;
        mod = value.ToText();
        if (mod == QLatin1String("050829") &&
            CSqlTableDef(&m_db, QStringLiteral("sys_Models")).Exists())
            return true;
        return CreateSchemaTable(&m_db, QStringLiteral("sys_Models"));
    });
}

bool CDataEngine::UpgradeTo060909()
{
    return RunStep(QStringLiteral("060909"), [this] {
        return AddColumn(QStringLiteral("Codings"), QStringLiteral("GroupID"), 1, 16) &&
               InsertFieldRow(&m_db, {10, 15, "Group", "GroupID", 1, 1, 2}) &&
               m_db.Execute(
                   QStringLiteral("UPDATE [Codings] SET [GroupID] = [Texts].[GroupID] FROM [Texts] "
                                  "WHERE [Codings].[TextID] = [Texts].[ID];"));
    });
}

bool CDataEngine::UpgradeTo061229()
{
    return RunStep(QStringLiteral("061229"), [this] {
        return CreateSchemaTable(&m_db, QStringLiteral("Wordsets")) &&
               CreateSchemaTable(&m_db, QStringLiteral("Wordlinks")) &&
               InsertSchemaTopicRow(&m_db, 24) && InsertSchemaTopicRow(&m_db, 25) &&
               InsertSchemaFieldRows(&m_db, 24) && InsertSchemaFieldRows(&m_db, 25);
    });
}

bool CDataEngine::UpgradeTo080302()
{
    return RunStep(QStringLiteral("080302"), [this] {
        if (!AddColumn(QStringLiteral("sys_Setup"), QStringLiteral("Data"), 6, 3))
            return false;
        // The logbook moves from the text column into the data column.
        const CSqlValue log =
            m_db.QueryValue(QStringLiteral("SELECT [Value] FROM [sys_Setup] WHERE [Key]='LOG'"));
        if (m_db.LastError().IsError())
            return false;
        if (log.IsNull())
            return true;
        const QString text = log.ToText();
        QByteArray bytes(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        while (!bytes.isEmpty() && bytes.endsWith('\0'))
            bytes.chop(1);
        return SetSetupData(QStringLiteral("LOG"), bytes);
    });
}

// ---------------------------------------------------------------- topics

bool CDataEngine::LoadTopicDefinition(CTopic *topic)
{
    if (!m_db.IsOpen() || !topic)
        return false;
    topic->Clear();
    topic->SetListener(this);

    {
        CSqlDynaset rs(&m_db);
        if (!rs.Open(QStringLiteral("SELECT * FROM [sys_Topics] WHERE [ID]=?1;"),
                     {Int(topic->GetId())}) ||
            rs.IsEOF())
            return false;
        topic->SetName(rs.GetValue(QStringLiteral("Name")).ToText());
        topic->SetSource(rs.GetValue(QStringLiteral("Source")).ToText());
        topic->SetSortField(rs.GetValue(QStringLiteral("SortField")).ToText());
        topic->SetTemplate(rs.GetValue(QStringLiteral("NameFormat")).ToText(), TEMPLATE_NAME);
        topic->SetTemplate(rs.GetValue(QStringLiteral("FullNameFormat")).ToText(),
                           TEMPLATE_FULL_NAME);
        topic->SetTemplate(rs.GetValue(QStringLiteral("AnnotationFormat")).ToText(),
                           TEMPLATE_ANNOTATION);
    }
    {
        CSqlDynaset rs(&m_db);
        if (!rs.Open(
                QStringLiteral(
                    "SELECT [ID],[Name],[Source],[Type],[State],[ParentTopicID] FROM [sys_Fields] "
                    "WHERE [TopicID]=?1 ORDER BY [ID];"),
                {Int(topic->GetId())}))
            return false;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const FieldDef def(
                int(rs.GetValueAt(0).ToInt()), rs.GetValueAt(1).ToText().left(FIELD_NAME_CHARS),
                rs.GetValueAt(2).ToText().left(FIELD_NAME_CHARS), int(rs.GetValueAt(3).ToInt()),
                int(rs.GetValueAt(4).ToInt()), int(rs.GetValueAt(5).ToInt()));
            topic->AddField(def); // a memo field stays without a cell
        }
        if (m_db.LastError().IsError())
            return false;
    }
    // Numbers of rows and ids of fields deleted from the end are not given again.
    int keyMark = 0;
    int fieldMark = 0;
    if (!ReadMark(m_db, KeyMarkSetupKey(topic->GetId()), keyMark) ||
        !ReadMark(m_db, FieldMarkSetupKey(topic->GetId()), fieldMark))
        return false;
    topic->RaiseKeyMark(keyMark);
    topic->RaiseFieldMark(fieldMark);
    return true;
}

bool CDataEngine::LoadTopic(CTopic *topic)
{
    if (!LoadTopicDefinition(topic))
        return false;
    const QString table = topic->GetSource();
    if (table.isEmpty())
        return true;
    const QString quoted = Q(table);
    if (quoted.isEmpty() || topic->GetFieldCount() == 0)
        return false;

    const CSqlValue count =
        m_db.QueryValue(QStringLiteral("SELECT Count(*) AS Datacount FROM %1;").arg(quoted));
    if (m_db.LastError().IsError())
        return false;
    const int expected = int(qBound(qint64(0), count.ToInt(), qint64(INT_MAX)));

    // Only the columns that are read: blobs stay in the file until a row asks
    // for them, and a SELECT * would read every one of them on the way.
    const QStringList tableColumns = TableColumns(table);
    struct Reader {
        FieldCell cell;
        int column;
    };
    std::vector<Reader> readers;
    std::vector<const FieldDef *> variables;
    QStringList selected;
    for (int i = 0; i < topic->GetFieldCount(); ++i) {
        const FieldDef *def = topic->GetFieldAt(i);
        if (IsVariable(*def) && def->m_size > 0 && (def->m_state & FIELD_STATE_TRANSIENT) == 0)
            variables.push_back(def);
        if (!IsStoredColumnField(*def) || def->m_type == FIELD_TYPE_BLOB ||
            !tableColumns.contains(def->m_source, Qt::CaseInsensitive) ||
            Q(def->m_source).isEmpty())
            continue;
        readers.push_back({CellOf(*def, nullptr), int(selected.size())});
        selected << Q(def->m_source);
    }
    if (selected.isEmpty())
        selected << QStringLiteral("[ID]");

    const QString sort = topic->GetSortField();
    const QString list = selected.join(QLatin1Char(','));
    // The sort field is the file's text: only a column of the table, quoted,
    // goes into the statement. Any other (damaged, or naming a column the
    // table lacks) leaves the rows in key order, and the opening says so.
    const bool sortable = !sort.isEmpty() && tableColumns.contains(sort, Qt::CaseInsensitive) &&
                          !Q(sort).isEmpty();
    if (!sort.isEmpty() && !sortable)
        m_unusableSortFields << QStringLiteral("%1: %2").arg(EchoedValue(topic->GetName()),
                                                             EchoedValue(sort));
    QString sql;
    if (!sortable)
        sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY [ID];").arg(list, quoted);
    else if (sort.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
        sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3;").arg(list, quoted, Q(sort));
    else
        sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3,[ID];").arg(list, quoted, Q(sort));
    CSqlRecordset rs(&m_db, sql);
    if (!rs.IsOpen())
        return false;

    // Variable values of the whole topic in one pass rather than one query per row.
    QHash<int, QList<QPair<int, QString>>> values;
    if (!variables.empty()) {
        CSqlDynaset vs(&m_db);
        if (!vs.Open(QStringLiteral(
                         "SELECT [ObjectID],[FieldID],[Value] FROM [sys_Values] WHERE [TopicID]=?1 "
                         "ORDER BY [ObjectID],[FieldID];"),
                     {Int(topic->GetId())}))
            return false;
        for (; !vs.IsEOF(); vs.MoveNext())
            values[int(vs.GetValueAt(0).ToInt())].append(
                {int(vs.GetValueAt(1).ToInt()), vs.GetValueAt(2).ToText()});
    }

    RowCursor cursor;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        if (!topic->LoadEmptyRow(cursor))
            return false;
        unsigned char *row = cursor.GetRowData();
        for (Reader &reader : readers) {
            reader.cell.m_cell = row + reader.cell.m_offset;
            rs.ReadCellAt(reader.cell, reader.column);
        }
        int key = 0;
        std::memcpy(&key, row, sizeof key);
        if (!variables.empty()) {
            const auto it = values.constFind(key);
            if (it != values.constEnd()) {
                for (const FieldDef *def : variables) {
                    // A damaged file may hold a value twice: the first one
                    // counts, as when one row's values are read.
                    for (const auto &value : it.value()) {
                        if (def->m_id == value.first) {
                            FieldCell cell = CellOf(*def, row);
                            SetCellFromStoredText(cell, value.second);
                            break;
                        }
                    }
                }
            }
        }
        if (!topic->AppendRow(cursor, expected))
            return false;
    }
    cursor.Free();
    if (m_db.LastError().IsError())
        return false;
    topic->RebuildKeyIndex();
    return true;
}

bool CDataEngine::ReadEveryRow(CTopic *topic, const std::function<bool(int key, RowCursor &row)> &each)
{
    if (!m_db.IsOpen() || !topic || topic->GetRowCount() != 0)
        return false;
    const QString table = topic->GetSource();
    const QString quoted = Q(table);
    if (table.isEmpty() || quoted.isEmpty())
        return false;
    const QStringList tableColumns = TableColumns(table);
    std::vector<FieldCell> cells;
    QStringList selected;
    for (int i = 0; i < topic->GetFieldCount(); ++i) {
        const FieldDef *def = topic->GetFieldAt(i);
        if (IsVariable(*def) && (def->m_state & FIELD_STATE_TRANSIENT) == 0)
            return false;
        if (!IsStoredColumnField(*def) || !tableColumns.contains(def->m_source, Qt::CaseInsensitive) ||
            Q(def->m_source).isEmpty())
            continue;
        cells.push_back(CellOf(*def, nullptr));
        selected << Q(def->m_source);
    }
    if (selected.isEmpty())
        return false;
    // In the order of the file: one pass over its pages, each row's rich
    // text read where the row lies rather than looked up by its key; the
    // rows are read ahead while the caller works on the ones before.
    std::vector<int> types;
    for (const FieldCell &cell : cells)
        types.push_back(cell.m_type);
    const QString sql =
        QStringLiteral("SELECT %1 FROM %2;").arg(selected.join(QLatin1Char(',')), quoted);
    CSqlReadAhead rows(&m_db, sql, std::move(types));
    if (!rows.IsOpen())
        return false;
    RowCursor cursor;
    while (rows.Next()) {
        // A row's texts live until the next row is read.
        if (!topic->ResetTextsOfRowlessTopic() || !topic->LoadEmptyRow(cursor))
            return false;
        unsigned char *row = cursor.GetRowData();
        {
            const CKeepPackedBlobs stored;
            for (size_t i = 0; i < cells.size(); ++i) {
                cells[i].m_cell = row + cells[i].m_offset;
                rows.ReadCellAt(cells[i], int(i));
            }
        }
        int key = 0;
        std::memcpy(&key, row, sizeof key);
        if (!each(key, cursor))
            break;
    }
    return !m_db.LastError().IsError();
}

bool CDataEngine::BindCell(sqlite3_stmt *stmt, int index, FieldCell &cell, bool packBlob)
{
    // The written row's characters and bytes stay where they are (the
    // cell's table, the cell's own array) until the statement has run, so
    // they are not copied: a bulk write binds a rich text and three texts
    // for every row.
    const auto inPlace = packBlob ? SQLITE_STATIC : SQLITE_TRANSIENT;
    int rc = SQLITE_OK;
    switch (cell.m_type) {
    case FIELD_TYPE_INT:
    case FIELD_TYPE_BOOL:
        rc = sqlite3_bind_int(stmt, index, cell.GetInt());
        break;
    case FIELD_TYPE_TEXT:
    case FIELD_TYPE_LONGTEXT: {
        // The characters straight from the cell's table: the text a QString
        // would hold, without making one for every cell.
        const char *data = nullptr;
        size_t length = 0;
        bool wide = false;
        if (!cell.m_texts || !cell.m_texts->Peek(cell.GetTextHandle(), &data, &length, &wide)) {
            rc = sqlite3_bind_text(stmt, index, "", 0, SQLITE_TRANSIENT);
            break;
        }
        if (wide) {
            rc = sqlite3_bind_text16(stmt, index, static_cast<const void *>(data), int(length * 2),
                                     inPlace);
            break;
        }
        // Plain ASCII goes over as the UTF-8 the file keeps, which spares
        // SQLite converting it; other one-byte characters are widened.
        bool plain = true;
        for (size_t i = 0; plain && i < length; ++i)
            plain = static_cast<unsigned char>(data[i]) < 0x80;
        if (plain) {
            rc = sqlite3_bind_text(stmt, index, data, int(length), inPlace);
        } else {
            char16_t units[FIELD_LONGTEXT_CHARS + 1];
            std::vector<char16_t> large;
            char16_t *out = units;
            if (length > sizeof units / sizeof units[0]) {
                large.resize(length);
                out = large.data();
            }
            for (size_t i = 0; i < length; ++i)
                out[i] = char16_t(static_cast<unsigned char>(data[i]));
            rc = sqlite3_bind_text16(stmt, index, out, int(length * 2), SQLITE_TRANSIENT);
        }
        break;
    }
    case FIELD_TYPE_DOUBLE:
        rc = sqlite3_bind_double(stmt, index, cell.GetDouble());
        break;
    case FIELD_TYPE_DATE:
        rc = sqlite3_bind_double(stmt, index, cell.GetDate().m_date);
        break;
    case FIELD_TYPE_BLOB: {
        QByteArray *array = cell.GetBlob();
        if (array && !array->isEmpty()) {
            QByteArray copy;
            QByteArray *target = array;
            if (!packBlob) {
                copy = *array;
                target = &copy;
            }
            PackBlob(*target);
            rc = sqlite3_bind_blob64(stmt, index, target->constData(),
                                     sqlite3_uint64(target->size()),
                                     target == array ? inPlace : SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_null(stmt, index);
        }
        break;
    }
    default:
        rc = sqlite3_bind_null(stmt, index);
        break;
    }
    return rc == SQLITE_OK;
}

const CDataEngine::RowWritePlan *CDataEngine::WritePlanFor(CTopic *topic, bool withBlobs,
                                                          bool fullRow)
{
    const qint64 id = (qint64(topic->GetId()) << 2) | (withBlobs ? 2 : 0) | (fullRow ? 1 : 0);
    auto found = m_writePlans.find(id);
    if (found != m_writePlans.end()) {
        const RowWritePlan &plan = found.value();
        bool same = plan.source == topic->GetSource() &&
                    plan.layout.size() == size_t(topic->GetFieldCount());
        for (int i = 0; same && i < topic->GetFieldCount(); ++i) {
            const FieldDef *def = topic->GetFieldAt(i);
            const RowWriteField &field = plan.layout[size_t(i)];
            same = field.id == def->m_id && field.type == def->m_type &&
                   field.state == def->m_state && field.size == def->m_size &&
                   field.offset == def->m_offset && field.source == def->m_source &&
                   field.texts == def->m_texts;
        }
        if (same)
            return &plan;
        m_writePlans.erase(found);
    }

    const FieldDef *keyField = nullptr;
    QString table;
    if (!StoredTableOf(*topic, &table, &keyField))
        return nullptr;
    const QStringList columns = TableColumns(topic->GetSource());
    if (columns.isEmpty())
        return nullptr;
    RowWritePlan plan;
    plan.source = topic->GetSource();
    // The fields written, in field order; fields without a column are passed over.
    QStringList names;
    for (int i = 0; i < topic->GetFieldCount(); ++i) {
        const FieldDef *def = topic->GetFieldAt(i);
        plan.layout.push_back(
            {def->m_id, def->m_type, def->m_state, def->m_size, def->m_offset, def->m_source,
             def->m_texts});
        if (!IsStoredColumnField(*def))
            continue;
        if (def->m_type == FIELD_TYPE_BLOB && !withBlobs)
            continue;
        if ((def->m_state & FIELD_STATE_USER) && !fullRow)
            continue;
        if (!columns.contains(def->m_source, Qt::CaseInsensitive))
            continue;
        const QString name = Q(def->m_source);
        if (name.isEmpty())
            continue;
        plan.written.push_back(i);
        plan.cells.push_back(CellOf(*def, nullptr));
        names << name;
    }
    const QString key = Q(keyField->m_source);
    plan.insertSql = SqlInsertStatement(table, names);
    plan.updateSql = SqlUpdateStatement(table, names, key);
    plan.existsSql = QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" WHERE ") + key +
                     QStringLiteral("=?1");
    if (names.contains(key) && HasUniqueIndexOn(topic->GetSource(), keyField->m_source)) {
        QStringList sets;
        for (const QString &name : std::as_const(names))
            sets << name + QStringLiteral("=excluded.") + name;
        const QString onConflict = QStringLiteral(" ON CONFLICT(") + key + QStringLiteral(") DO ");
        plan.upsertSql = plan.insertSql + onConflict + QStringLiteral("UPDATE SET ") +
                         sets.join(QLatin1Char(','));
        // Many rows to a statement, as many as the file's limit of parameters
        // takes. The key is not set again there (it is the same): an update
        // that may change a unique column makes the library keep a statement
        // journal for a statement of many rows.
        sets.removeAll(key + QStringLiteral("=excluded.") + key);
        const int limit = sqlite3_limit(m_db.Handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
        const int rows = std::min(ROWS_PER_STATEMENT, limit / int(names.size()));
        if (rows > 1) {
            plan.upsertRows = rows;
            plan.upsertManySql =
                SqlInsertStatement(table, names, rows) + onConflict +
                (sets.isEmpty() ? QStringLiteral("NOTHING")
                                : QStringLiteral("UPDATE SET ") + sets.join(QLatin1Char(',')));
        }
    }
    QStringList blobNames;
    for (int i = 0; i < topic->GetFieldCount(); ++i) {
        const FieldDef *def = topic->GetFieldAt(i);
        if (def->m_type != FIELD_TYPE_BLOB ||
            (def->m_state & (FIELD_STATE_TRANSIENT | FIELD_STATE_VARIABLE)) ||
            !columns.contains(def->m_source, Qt::CaseInsensitive))
            continue;
        const QString name = Q(def->m_source);
        if (name.isEmpty())
            continue;
        plan.blobsRead.push_back(i);
        blobNames << name;
    }
    if (!blobNames.isEmpty())
        plan.blobSelectSql = QStringLiteral("SELECT ") + blobNames.join(QLatin1Char(',')) +
                             QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ") + key +
                             QStringLiteral("=?1");
    return &m_writePlans.insert(id, std::move(plan)).value();
}

bool CDataEngine::HasUniqueIndexOn(const QString &table, const QString &column)
{
    // Asked of the handle directly: a file that cannot answer has no such
    // index, and the question leaves no error behind.
    sqlite3_stmt *stmt = nullptr;
    const char *sql = "SELECT 1 FROM pragma_index_list(?1) AS i WHERE i.[unique] AND NOT i.partial "
                      "AND (SELECT count(*) FROM pragma_index_info(i.name)) = 1 AND "
                      "(SELECT name FROM pragma_index_info(i.name)) = ?2 COLLATE NOCASE";
    if (sqlite3_prepare_v2(m_db.Handle(), sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    sqlite3_bind_text16(stmt, 1, table.utf16(), int(table.size() * 2), SQLITE_TRANSIENT);
    sqlite3_bind_text16(stmt, 2, column.utf16(), int(column.size() * 2), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    return found;
}

bool CDataEngine::SaveRow(RowCursor *cursor, bool withBlobs, bool fullRow)
{
    if (!m_db.IsOpen() || !cursor || cursor->IsEmpty())
        return false;
    CTopic *topic = cursor->GetTopic();
    const RowWritePlan *plan = WritePlanFor(topic, withBlobs, fullRow);
    if (!plan)
        return false;
    std::vector<FieldCell> &cells = plan->cells;
    unsigned char *row = cursor->GetRowData();
    for (FieldCell &cell : cells)
        cell.m_cell = row + cell.m_offset;

    // A full row with variables is several statements: all or nothing, so a
    // refused write leaves the file as it was, like memory.
    std::unique_ptr<CSqlTransaction> transaction;
    if (fullRow && topic->GetVariableCount() > 0) {
        transaction = std::make_unique<CSqlTransaction>(&m_db);
        if (!transaction->IsActive())
            return false;
    }
    const int key = cursor->GetKey();
    // Where the key is unique the file itself tells adding from updating, in
    // one statement; otherwise the row is looked up first.
    bool exists = false;
    m_db.ClearError();
    if (plan->upsertSql.isEmpty() && !RowExists(plan->existsSql, key, &exists))
        return false;

    const QString &sql = !plan->upsertSql.isEmpty() ? plan->upsertSql
                         : exists                   ? plan->updateSql
                                                    : plan->insertSql;
    if (!sql.isEmpty()) {
        sqlite3_stmt *stmt = m_db.CachedStatement(sql);
        if (!stmt)
            return false;
        for (size_t i = 0; i < cells.size(); ++i) {
            if (!BindCell(stmt, int(i) + 1, cells[i], true))
                return m_db.Fail(sqlite3_errcode(m_db.Handle()));
        }
        if (exists)
            sqlite3_bind_int(stmt, int(cells.size()) + 1, key);
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE)
            return m_db.Fail(rc);
    }
    if (fullRow && topic->GetVariableCount() > 0 && !SaveValues(cursor))
        return false;
    return transaction ? transaction->Commit() : true;
}

bool CDataEngine::RowUpsert(CTopic *topic, RowUpsertStatements &statements)
{
    if (!m_db.IsOpen() || !topic)
        return false;
    const RowWritePlan *plan = WritePlanFor(topic, true, false);
    if (!plan || plan->upsertSql.isEmpty())
        return false;
    statements.oneRow = plan->upsertSql;
    statements.manyRows = plan->upsertManySql;
    statements.rows = plan->upsertRows;
    statements.cells = plan->cells;
    return true;
}

bool CDataEngine::SaveFieldValue(CTopic *topic, int key, const FieldCell &cell)
{
    if (!topic || !m_db.IsOpen())
        return false;
    if (IsVariable(cell)) {
        const std::optional<QString> text = StoredValueText(cell);
        if (!text)
            return true;
        const QList<CSqlValue> values{Int(topic->GetId()), Int(cell.m_id), Int(key), Txt(*text)};
        if (cell.m_type == FIELD_TYPE_DATE) {
            // A stored date written under other settings ("05/11/2023") that
            // reads as two different days is kept as it is while its day is
            // unchanged: rewriting it would fix the reading of these settings.
            const CSqlValue stored = m_db.QueryValue(
                QStringLiteral("SELECT [Value] FROM [sys_Values] WHERE [TopicID]=?1 AND "
                               "[FieldID]=?2 AND [ObjectID]=?3"),
                values.mid(0, 3));
            QDateTime read;
            if (!stored.IsNull() && DateTextReadsTwoWays(stored.ToText()) &&
                ReadDateText(stored.ToText(), &read) &&
                OleDateFromDateTime(read) == cell.GetDate().m_date)
                return true;
        }
        // The value is changed where it is stored, else added: one statement
        // for a stored value, which a copy writes for every text.
        if (!m_db.Execute(QStringLiteral("UPDATE [sys_Values] SET [Value]=?4 WHERE [TopicID]=?1 "
                                         "AND [FieldID]=?2 AND [ObjectID]=?3"),
                          values))
            return false;
        if (m_db.ChangedRows() > 0)
            return true;
        return m_db.Execute(
            QStringLiteral("INSERT INTO [sys_Values] ([TopicID],[FieldID],[ObjectID],[Value]) "
                           "VALUES (?1,?2,?3,?4)"),
            values);
    }
    const FieldDef *keyField = topic->FindField(0);
    const QString table = Q(topic->GetSource());
    const QString column = Q(cell.m_source);
    // A transient field is not read at load time nor written with its row,
    // but a single cell written on its own does reach its column.
    if (!keyField || table.isEmpty() || column.isEmpty() || !cell.IsBound() || cell.m_size <= 0)
        return false;
    if (!TableColumns(topic->GetSource()).contains(cell.m_source, Qt::CaseInsensitive))
        return false;
    sqlite3_stmt *stmt =
        m_db.CachedStatement(SqlUpdateStatement(table, {column}, Q(keyField->m_source)));
    if (!stmt)
        return false;
    FieldCell copy = cell;
    if (!BindCell(stmt, 1, copy, false))
        return m_db.Fail(sqlite3_errcode(m_db.Handle()));
    sqlite3_bind_int(stmt, 2, key);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        return m_db.Fail(rc);
    // A row that is not in the database yet is not added here.
    return m_db.ChangedRows() > 0;
}

bool CDataEngine::DeleteKeepingMark(const QString &sql, int key, bool largest,
                                    const QString &markKey, int mark)
{
    if (!largest)
        return m_db.Execute(sql, {Int(key)});
    std::optional<CSqlTransaction> together;
    if (!m_db.InTransaction())
        together.emplace(&m_db);
    return m_db.Execute(sql, {Int(key)}) && SetSetupValue(markKey, QString::number(mark)) &&
           !(together && together->IsActive() && !together->Commit());
}

bool CDataEngine::DeleteRow(CTopic *topic, int key)
{
    if (!m_db.IsOpen() || !topic)
        return false;
    const FieldDef *keyField = topic->FindField(0);
    const QString table = Q(topic->GetSource());
    if (!keyField || table.isEmpty() || Q(keyField->m_source).isEmpty())
        return false;
    const QString column = Q(keyField->m_source);
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2=?1;").arg(table, column);
    // A row that held the topic's largest key: the keys left in the file no
    // longer tell which numbers were given, so the mark is kept with the
    // deletion, in its transaction (the larger one it is a step of, where
    // one is open). A row that never reached the file (a write refused just
    // now) leaves the file as it was.
    const bool largest =
        key > topic->GetLargestKey() &&
        !m_db.QueryValue(QStringLiteral("SELECT 1 FROM %1 WHERE %2=?1;").arg(table, column),
                         {Int(key)})
             .IsNull();
    if (!DeleteKeepingMark(sql, key, largest, KeyMarkSetupKey(topic->GetId()), topic->GetKeyMark()))
        return false;
    DeleteObjectValues(topic->GetId(), key);
    return DropReplacedCodingsOf(topic->GetId(), key);
}

void CDataEngine::DeleteObjectValues(int topicId, int key)
{
    // sys_Values is indexed by topic, field and object, so "all values of one
    // object" would read every value of the topic, for each deleted row; a
    // group of a thousand texts took seconds. The field ids present are
    // walked through the index instead, one seek each. Ids that are not
    // whole numbers (a damaged file) leave the walk to the plain statement.
    const CSqlValue topic = Int(topicId);
    qint64 field = std::numeric_limits<qint64>::min();
    for (;;) {
        const CSqlValue next = m_db.QueryValue(
            QStringLiteral("SELECT MIN([FieldID]) FROM [sys_Values] WHERE [TopicID]=?1 AND "
                           "[FieldID]>?2;"),
            {topic, Int(field)});
        if (m_db.LastError().IsError() || next.IsNull())
            return;
        if (next.GetKind() != CSqlValue::Integer || next.ToInt() <= field)
            break;
        field = next.ToInt();
        m_db.Execute(QStringLiteral("DELETE FROM [sys_Values] WHERE [TopicID]=?1 AND "
                                    "[FieldID]=?2 AND [ObjectID]=?3;"),
                     {topic, Int(field), Int(key)});
        if (field == std::numeric_limits<qint64>::max())
            return;
    }
    m_db.Execute(QStringLiteral("DELETE FROM [sys_Values] WHERE [TopicID]=?1 And [ObjectID]=?2;"),
                 {topic, Int(key)});
}

bool CDataEngine::LoadBlobFields(RowCursor *cursor)
{
    if (!m_db.IsOpen() || !cursor || cursor->IsEmpty())
        return false;
    CTopic *topic = cursor->GetTopic();
    // Only the blob columns, through a statement kept prepared and a plan
    // made once: rows are read one by one in long loops (an export reads
    // every coding), where parsing a query or composing its text per row
    // cost more than reading the row.
    const RowWritePlan *plan = WritePlanFor(topic, true, false);
    if (!plan)
        return false;
    if (plan->blobsRead.empty())
        return true;
    std::vector<FieldCell> cells;
    cells.reserve(plan->blobsRead.size());
    for (int position : plan->blobsRead) {
        FieldCell cell;
        // A cursor of an older layout binds no cell: nothing is read into it.
        if (!cursor->GetFieldAt(position, cell))
            return true;
        cells.push_back(cell);
    }
    sqlite3_stmt *stmt = m_db.CachedStatement(plan->blobSelectSql);
    if (!stmt)
        return false;
    sqlite3_bind_int(stmt, 1, cursor->GetKey());
    const int rc = sqlite3_step(stmt);
    bool ok = true;
    if (rc == SQLITE_ROW) {
        for (size_t i = 0; i < cells.size(); ++i) {
            if (!ReadBlobColumn(stmt, int(i), cells[i]))
                ok = false;
        }
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return m_db.Fail(rc);
    return ok;
}

bool CDataEngine::ReadStoredBlobs(CTopic *topic, int fieldId, const QList<int> &keys,
                                  QList<QByteArray> &bytes)
{
    bytes.clear();
    if (!m_db.IsOpen() || !topic)
        return false;
    const FieldDef *keyField = nullptr;
    QString table;
    if (!StoredTableOf(*topic, &table, &keyField))
        return false;
    const FieldDef *def = topic->FindField(fieldId);
    if (!def || def->m_type != FIELD_TYPE_BLOB ||
        (def->m_state & (FIELD_STATE_TRANSIENT | FIELD_STATE_VARIABLE)) ||
        !TableColumns(topic->GetSource()).contains(def->m_source, Qt::CaseInsensitive))
        return false;
    const QString column = Q(def->m_source);
    if (column.isEmpty())
        return false;
    // A fixed number of keys per statement keeps one prepared statement for
    // every piece; a short last piece repeats its first key.
    constexpr int PIECE = 256;
    QString sql = QStringLiteral("SELECT ") + Q(keyField->m_source) + QLatin1Char(',') + column +
                  QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ") +
                  Q(keyField->m_source) + QStringLiteral(" IN (?1");
    for (int i = 2; i <= PIECE; ++i)
        sql += QStringLiteral(",?") + QString::number(i);
    sql += QLatin1Char(')');
    sqlite3_stmt *stmt = m_db.CachedStatement(sql);
    if (!stmt)
        return false;
    bytes.resize(keys.size());
    QHash<int, QByteArray> found;
    for (qsizetype from = 0; from < keys.size(); from += PIECE) {
        const qsizetype count = qMin<qsizetype>(PIECE, keys.size() - from);
        for (int i = 0; i < PIECE; ++i)
            sqlite3_bind_int(stmt, i + 1, keys[from + (i < count ? i : 0)]);
        found.clear();
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const int key = sqlite3_column_int(stmt, 0);
            if (sqlite3_column_type(stmt, 1) == SQLITE_NULL) {
                found.insert(key, QByteArray());
                continue;
            }
            const char *data = static_cast<const char *>(sqlite3_column_blob(stmt, 1));
            found.insert(key, QByteArray(data, sqlite3_column_bytes(stmt, 1)));
        }
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE) {
            bytes.clear();
            return m_db.Fail(rc);
        }
        for (qsizetype i = 0; i < count; ++i)
            bytes[from + i] = found.value(keys[from + i]);
    }
    return true;
}

bool CDataEngine::ReadStoredBlobEnds(
    CTopic *topic, int blobFieldId, int numberFieldId, int endBytes,
    const std::function<void(int key, int number, qint64 length, const QByteArray &head,
                             const QByteArray &tail)> &each)
{
    if (!m_db.IsOpen() || !topic || endBytes <= 0)
        return false;
    const FieldDef *keyField = nullptr;
    QString table;
    if (!StoredTableOf(*topic, &table, &keyField))
        return false;
    const FieldDef *blob = topic->FindField(blobFieldId);
    const FieldDef *number = topic->FindField(numberFieldId);
    const QStringList columns = TableColumns(topic->GetSource());
    if (!blob || !number || blob->m_type != FIELD_TYPE_BLOB ||
        !columns.contains(blob->m_source, Qt::CaseInsensitive) ||
        !columns.contains(number->m_source, Qt::CaseInsensitive))
        return false;
    const QString blobColumn = Q(blob->m_source);
    const QString numberColumn = Q(number->m_source);
    if (blobColumn.isEmpty() || numberColumn.isEmpty())
        return false;
    // The value is read as the row holds it: the number column lies behind
    // the blob in the record, so the library walks the blob's pages anyway;
    // what is saved is every copy of the value and every look at its middle.
    const QString sql = QStringLiteral("SELECT ") + Q(keyField->m_source) + QLatin1Char(',') +
                        numberColumn + QLatin1Char(',') + blobColumn + QStringLiteral(" FROM ") +
                        table;
    sqlite3_stmt *stmt = m_db.CachedStatement(sql);
    if (!stmt)
        return false;
    int rc;
    QByteArray head, tail;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (sqlite3_column_type(stmt, 0) == SQLITE_NULL)
            continue;
        const int key = ReadIntColumn(stmt, 0);
        const int value = ReadIntColumn(stmt, 1);
        const char *data = static_cast<const char *>(sqlite3_column_blob(stmt, 2));
        const qint64 length = data ? sqlite3_column_bytes(stmt, 2) : 0;
        const qint64 ends = qMin<qint64>(endBytes, length);
        head = QByteArray(data, ends);
        tail = QByteArray(data + length - ends, ends);
        each(key, value, length, head, tail);
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        return m_db.Fail(rc);
    return true;
}

QString CDataEngine::StoredCellText(CTopic *topic, int key, int fieldId)
{
    if (!m_db.IsOpen() || !topic)
        return QString();
    const FieldDef *keyField = nullptr;
    QString table;
    const FieldDef *field = topic->FindField(fieldId);
    if (!field || !StoredTableOf(*topic, &table, &keyField) ||
        !TableColumns(topic->GetSource()).contains(field->m_source, Qt::CaseInsensitive))
        return QString();
    const QString column = Q(field->m_source);
    if (column.isEmpty())
        return QString();
    sqlite3_stmt *stmt = m_db.CachedStatement(QStringLiteral("SELECT ") + column +
                                              QStringLiteral(" FROM ") + table +
                                              QStringLiteral(" WHERE ") + Q(keyField->m_source) +
                                              QStringLiteral("=?1"));
    if (!stmt)
        return QString();
    sqlite3_bind_int(stmt, 1, key);
    QString text;
    if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
        const auto *utf8 = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        text = EchoedValue(QString::fromUtf8(utf8, sqlite3_column_bytes(stmt, 0)));
    }
    sqlite3_reset(stmt);
    return text;
}

bool CDataEngine::LoadValues(RowCursor *cursor)
{
    if (!m_db.IsOpen() || !cursor || cursor->IsEmpty())
        return false;
    CTopic *topic = cursor->GetTopic();
    CSqlDynaset rs(&m_db);
    if (!rs.Open(
            QStringLiteral("SELECT [FieldID], [Value] FROM [sys_Values] WHERE [TopicID]=?1 AND "
                           "[ObjectID]=?2 ORDER BY [FieldID];"),
            {Int(topic->GetId()), Int(cursor->GetKey())}))
        return false;
    QHash<int, QString> stored;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const int id = int(rs.GetValueAt(0).ToInt());
        if (!stored.contains(id))
            stored.insert(id, rs.GetValueAt(1).ToText());
    }
    for (int i = 0; i < topic->GetFieldCount(); ++i) {
        const FieldDef *def = topic->GetFieldAt(i);
        if (!IsVariable(*def) || !stored.contains(def->m_id))
            continue;
        FieldCell cell;
        if (cursor->GetField(def->m_id, cell))
            SetCellFromStoredText(cell, stored.value(def->m_id));
    }
    return true;
}

bool CDataEngine::SaveValues(RowCursor *cursor)
{
    if (!m_db.IsOpen() || !cursor || cursor->IsEmpty())
        return false;
    CTopic *topic = cursor->GetTopic();
    for (int i = 0; i < topic->GetFieldCount(); ++i) {
        const FieldDef *def = topic->GetFieldAt(i);
        if (!IsVariable(*def))
            continue;
        FieldCell cell;
        if (!cursor->GetField(def->m_id, cell))
            continue;
        if (!SaveFieldValue(topic, cursor->GetKey(), cell))
            return false;
    }
    return true;
}

bool CDataEngine::AddField(CTopic *topic, const FieldDef &definition)
{
    if (!m_db.IsOpen() || !topic)
        return false;
    CSqlTransaction transaction(&m_db);
    if (!transaction.IsActive())
        return false;
    if (!IsVariable(definition) && !topic->GetSource().isEmpty()) {
        CSqlTableDef table(&m_db, topic->GetSource());
        const int count = table.GetColumnCount();
        CSqlColumnDef column;
        if (ColumnForFieldType(definition.m_type, definition.m_source, &column)) {
            if (Q(definition.m_source).isEmpty() ||
                !CreateField(table, definition.m_source, definition.m_type, count + 1))
                return false;
        }
    }
    if (!m_db.Execute(
            QStringLiteral(
                "INSERT INTO sys_Fields([TopicID], [ID], [Name], [Source], [Type], [State], "
                "[ParentTopicID]) VALUES (?1,?2,?3,?4,?5,?6,?7)"),
            {Int(topic->GetId()), Int(definition.m_id), Txt(definition.m_name),
             Txt(definition.m_source), Int(definition.m_type), Int(definition.m_state),
             Int(definition.m_parentTopic)})) {
        ForgetColumns(topic->GetSource());
        return false; // the guard takes the column away again
    }
    ForgetColumns(topic->GetSource());
    return transaction.Commit();
}

bool CDataEngine::RenameField(int topicId, int fieldId, const QString &name)
{
    return m_db.Execute(
        QStringLiteral("UPDATE [sys_Fields] SET [Name]=?1 WHERE [TopicID]=?2 And [ID]=?3;"),
        {Txt(name), Int(topicId), Int(fieldId)});
}

bool CDataEngine::RetypeField(int topicId, int fieldId, int type)
{
    return m_db.Execute(
        QStringLiteral("UPDATE [sys_Fields] SET [Type]=?1 WHERE [TopicID]=?2 And [ID]=?3;"),
        {Int(type), Int(topicId), Int(fieldId)});
}

bool CDataEngine::DeleteField(CTopic *topic, const FieldDef &definition)
{
    if (!m_db.IsOpen() || !topic)
        return false;
    // The field goes with its values; the topic's newest field also with the
    // mark of its id (see CTopic::GetFieldMark), as the ids left in the file
    // no longer tell which were given. The topic still holds the field.
    bool newest = true;
    for (int i = 0; i < topic->GetFieldCount() && newest; ++i)
        newest = topic->GetFieldAt(i)->m_id <= definition.m_id;
    CSqlTransaction together(&m_db);
    if (!m_db.Execute(QStringLiteral("DELETE FROM [sys_Fields] WHERE [TopicID]=?1 And [ID]=?2;"),
                      {Int(topic->GetId()), Int(definition.m_id)}) ||
        (newest && !SetSetupValue(FieldMarkSetupKey(topic->GetId()),
                                  QString::number(topic->GetFieldMark()))))
        return false;
    if (IsVariable(definition)) {
        m_db.Execute(
            QStringLiteral("DELETE FROM [sys_Values] WHERE [TopicID]=?1 And [FieldID]=?2;"),
            {Int(topic->GetId()), Int(definition.m_id)});
    } else if (!topic->GetSource().isEmpty() &&
               TableColumns(topic->GetSource())
                   .contains(definition.m_source, Qt::CaseInsensitive)) {
        CSqlTableDef(&m_db, topic->GetSource())
            .DropColumn(definition.m_source); // a failure is not fatal
        ForgetColumns(topic->GetSource());
    }
    m_db.ClearError();
    return !together.IsActive() || together.Commit();
}

// ---------------------------------------------------------------- setup values

bool CDataEngine::GetSetupValue(const QString &key, QString &text)
{
    CSqlDynaset rs(&m_db);
    if (!rs.Open(QStringLiteral("SELECT [Value] FROM [sys_Setup] WHERE [Key]=?1;"), {Txt(key)}))
        return false;
    text = rs.IsEOF() ? QString() : rs.GetValueAt(0).ToText();
    return true;
}

bool CDataEngine::SetSetupColumn(const QString &key, const QString &column, const CSqlValue &value)
{
    if (!m_db.IsOpen())
        return false;
    const CSqlValue count = m_db.QueryValue(
        QStringLiteral("SELECT count(*) FROM [sys_Setup] WHERE [Key]=?1;"), {Txt(key)});
    if (m_db.LastError().IsError())
        return false;
    if (count.ToInt() > 0)
        return m_db.Execute(
            QStringLiteral("UPDATE [sys_Setup] SET %1=?2 WHERE [Key]=?1;").arg(column),
            {Txt(key), value});
    return m_db.Execute(
        QStringLiteral("INSERT INTO [sys_Setup] ([Key],%1) VALUES (?1,?2);").arg(column),
        {Txt(key), value});
}

bool CDataEngine::SetSetupValue(const QString &key, const QString &text)
{
    return SetSetupColumn(key, QStringLiteral("[Value]"), Txt(text));
}

bool CDataEngine::StoreKeyMark(int topicId, int mark)
{
    return SetSetupValue(KeyMarkSetupKey(topicId), QString::number(mark));
}

bool CDataEngine::GetSetupData(const QString &key, QByteArray &bytes)
{
    CSqlRecordset rs(&m_db);
    if (!rs.Open(QStringLiteral("SELECT [Data] FROM [sys_Setup] WHERE [Key]=?1;"), {Txt(key)}))
        return false;
    bytes.clear();
    if (rs.IsEOF())
        return true;
    QByteArray stored;
    if (!rs.ReadLongBinary(QStringLiteral("Data"), stored))
        return false;
    // Damaged packed data comes back as stored, but not as a success.
    bytes = stored;
    if (!stored.isEmpty() && !UnpackBlob(bytes))
        return m_db.Fail(SQLITE_CORRUPT,
                         QStringLiteral("The stored data of %1 is damaged.").arg(key));
    return true;
}

bool CDataEngine::SetSetupData(const QString &key, QByteArray &bytes)
{
    if (!bytes.isEmpty())
        PackBlob(bytes);
    return SetSetupColumn(key, QStringLiteral("[Data]"),
                          bytes.isEmpty() ? CSqlValue() : CSqlValue::FromBlob(bytes));
}

bool CDataEngine::DeleteSetup(const QString &key)
{
    return m_db.Execute(QStringLiteral("DELETE FROM [sys_Setup] WHERE [Key]=?1;"), {Txt(key)});
}

// ---------------------------------------------------------------- replaced codings

namespace
{

const QString &ReplacedCodingsTable()
{
    static const QString name = QStringLiteral("sys_ReplacedCodings");
    return name;
}

} // namespace

QStringList CDataEngine::ReplacedCodingColumns()
{
    // Asked of the file each time: a table made in a bulk write that was
    // rolled back is gone again.
    const QString &table = ReplacedCodingsTable();
    if (CSqlTableDef(&m_db, table).Exists())
        return TableColumns(table);
    if (m_columns.contains(table))
        ForgetColumns(table);
    return {};
}

bool CDataEngine::KeepReplacedCoding(int action, int codingId)
{
    const QString &table = ReplacedCodingsTable();
    QStringList kept = ReplacedCodingColumns();
    if (kept.isEmpty()) {
        const SchemaTable *codings = FindSchemaTable(QStringLiteral("Codings"));
        if (!codings)
            return false;
        QList<CSqlColumnDef> columns{{QStringLiteral("Action"), SqlColumnType::Long, 0}};
        columns += codings->columns;
        CSqlTableDef def(&m_db, table);
        if (!def.Create(columns) ||
            !def.CreateIndex({QStringLiteral("Action"), QStringLiteral("ID")}))
            return false;
        ForgetColumns(table);
        if (!IndexReplacedCodings())
            return false;
        kept = TableColumns(table);
    }
    // The columns both tables have: a field the user added to the codings
    // later has no column here.
    const QStringList stored = TableColumns(QStringLiteral("Codings"));
    QStringList both;
    for (const QString &column : std::as_const(kept)) {
        if (column.compare(QLatin1String("Action"), Qt::CaseInsensitive) != 0 &&
            stored.contains(column, Qt::CaseInsensitive))
            both << Q(column);
    }
    const QString list = both.join(QLatin1Char(','));
    return m_db.Execute(QStringLiteral("INSERT OR REPLACE INTO %1 ([Action],%2) "
                                       "SELECT ?1,%2 FROM [Codings] WHERE [ID]=?2;")
                            .arg(Q(table), list),
                        {Int(action), Int(codingId)}) &&
           m_db.ChangedRows() == 1;
}

bool CDataEngine::ReadReplacedCodings(
    CTopic *codings, int action,
    const std::function<bool(const ReplacedCoding &kept, const FillRow &fill)> &each)
{
    const QStringList kept = ReplacedCodingColumns();
    if (kept.isEmpty() || !codings)
        return true;
    std::vector<FieldCell> cells;
    QStringList selected{QStringLiteral("[ID]"), QStringLiteral("[TextID]"),
                         QStringLiteral("[WordID]"), QStringLiteral("[StartChar]"),
                         QStringLiteral("[FinishChar]")};
    constexpr int FIRST_CELL = 5;
    for (int i = 0; i < codings->GetFieldCount(); ++i) {
        const FieldDef *def = codings->GetFieldAt(i);
        if (def->m_id == 0 || !IsStoredColumnField(*def) || Q(def->m_source).isEmpty() ||
            !kept.contains(def->m_source, Qt::CaseInsensitive))
            continue;
        cells.push_back(CellOf(*def, nullptr));
        selected << Q(def->m_source);
    }
    CSqlRecordset rs(&m_db);
    if (!rs.Open(QStringLiteral("SELECT %1 FROM %2 WHERE [Action]=?1 ORDER BY [ID];")
                     .arg(selected.join(QLatin1Char(',')), Q(ReplacedCodingsTable())),
                 {Int(action)}))
        return false;
    const int layout = codings->GetLayoutVersion();
    const FillRow fill = [&](RowCursor &row) {
        if (row.GetTopic() != codings || row.GetLayoutVersion() != layout)
            return;
        // The rich text goes back as it was stored.
        const CKeepPackedBlobs stored;
        unsigned char *bytes = row.GetRowData();
        for (size_t i = 0; i < cells.size(); ++i) {
            cells[i].m_cell = bytes + cells[i].m_offset;
            rs.ReadCellAt(cells[i], int(i) + FIRST_CELL);
        }
    };
    for (; !rs.IsEOF(); rs.MoveNext()) {
        ReplacedCoding kept;
        kept.key = int(rs.GetValueAt(0).ToInt());
        kept.textId = int(rs.GetValueAt(1).ToInt());
        kept.codeId = int(rs.GetValueAt(2).ToInt());
        kept.start = int(rs.GetValueAt(3).ToInt());
        kept.finish = int(rs.GetValueAt(4).ToInt());
        if (!each(kept, fill))
            break;
    }
    return true;
}

bool CDataEngine::DropReplacedCodings(int action, bool ofAction)
{
    const QString &table = ReplacedCodingsTable();
    if (ReplacedCodingColumns().isEmpty())
        return true;
    const QString sql = ofAction
                            ? QStringLiteral("DELETE FROM %1 WHERE [Action]=?1 OR [TAID]=?1;")
                            : QStringLiteral("DELETE FROM %1 WHERE [Action]=?1;");
    return m_db.Execute(sql.arg(Q(table)), {Int(action)});
}

bool CDataEngine::IndexReplacedCodings()
{
    if (ReplacedCodingColumns().isEmpty())
        return true;
    // A text's or a code's kept codings are looked for when it is deleted
    // and when a text is edited, an action's own replaced codings when it is
    // undone or has no codings left; tables of older versions lack these.
    const QString table = Q(ReplacedCodingsTable());
    for (const char *column : {"TextID", "WordID", "TAID"}) {
        const QString name = Q(ReplacedCodingsTable() + QLatin1Char('_') + QLatin1String(column));
        if (!m_db.Execute(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 ([%3]);")
                              .arg(name, table, QLatin1String(column))))
            return false;
    }
    return true;
}

bool CDataEngine::ReadKeptActions(QList<int> &actions)
{
    actions.clear();
    if (ReplacedCodingColumns().isEmpty())
        return true;
    // Read from the index by action: one entry per kept coding, no row.
    CSqlRecordset rs(&m_db);
    if (!rs.Open(
            QStringLiteral("SELECT DISTINCT [Action] FROM %1;").arg(Q(ReplacedCodingsTable()))))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext())
        actions.append(int(rs.GetValueAt(0).ToInt()));
    return !m_db.LastError().IsError();
}

bool CDataEngine::DropReplacedCodingsOfGoneActions(const QList<int> &gone)
{
    if (gone.isEmpty() || ReplacedCodingColumns().isEmpty())
        return true;
    // An action without codings comes back when a later action that had
    // replaced its codings is undone: what it kept stays while such an
    // action can be undone, that is while it has codings, or comes back in
    // turn. The actions that kept codings of each are found by their TAID.
    const QString table = Q(ReplacedCodingsTable());
    const QSet<int> goneSet(gone.begin(), gone.end());
    QHash<int, QList<int>> keptBy;
    for (const int action : gone) {
        CSqlRecordset rs(&m_db);
        if (!rs.Open(QStringLiteral("SELECT DISTINCT [Action] FROM %1 WHERE [TAID]=?1;").arg(table),
                     {Int(action)}))
            return false;
        QList<int> &by = keptBy[action];
        for (; !rs.IsEOF(); rs.MoveNext())
            by.append(int(rs.GetValueAt(0).ToInt()));
    }
    QSet<int> reached;
    for (bool more = true; more;) {
        more = false;
        for (const int action : gone) {
            if (reached.contains(action))
                continue;
            for (const int by : std::as_const(keptBy[action])) {
                if (!goneSet.contains(by) || reached.contains(by)) {
                    reached.insert(action);
                    more = true;
                    break;
                }
            }
        }
    }
    const QString drop = QStringLiteral("DELETE FROM %1 WHERE [Action]=?1;").arg(table);
    for (const int action : gone)
        if (!reached.contains(action) && !m_db.Execute(drop, {Int(action)}))
            return false;
    return true;
}

bool CDataEngine::DropReplacedCodingsOfGoneObjects()
{
    if (ReplacedCodingColumns().isEmpty())
        return true;
    // A deletion takes its text's or code's kept codings along; older
    // versions left them.
    return m_db.Execute(
        QStringLiteral("DELETE FROM %1 WHERE [TextID] NOT IN (SELECT [ID] FROM [Texts]) "
                       "OR [WordID] NOT IN (SELECT [ID] FROM [Codewords]);")
            .arg(Q(ReplacedCodingsTable())));
}

bool CDataEngine::DropReplacedCodingsOf(int topicId, int key)
{
    const QString column = topicId == TOPIC_TEXTS       ? QStringLiteral("[TextID]")
                           : topicId == TOPIC_CODEWORDS ? QStringLiteral("[WordID]")
                                                        : QString();
    if (column.isEmpty() || ReplacedCodingColumns().isEmpty())
        return true;
    return m_db.Execute(
        QStringLiteral("DELETE FROM %1 WHERE %2=?1;").arg(Q(ReplacedCodingsTable()), column),
        {Int(key)});
}

bool CDataEngine::ReadReplacedCodingPlaces(int textId, QList<KeptCodingPlace> &places)
{
    places.clear();
    if (ReplacedCodingColumns().isEmpty())
        return true;
    CSqlRecordset rs(&m_db);
    if (!rs.Open(QStringLiteral("SELECT [Action],[ID],[StartChar],[FinishChar],[StartPara],"
                                "[FinishPara] FROM %1 WHERE [TextID]=?1 ORDER BY [Action],[ID];")
                     .arg(Q(ReplacedCodingsTable())),
                 {Int(textId)}))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        KeptCodingPlace place;
        place.action = int(rs.GetValueAt(0).ToInt());
        place.codingId = int(rs.GetValueAt(1).ToInt());
        place.startChar = int(rs.GetValueAt(2).ToInt());
        place.finishChar = int(rs.GetValueAt(3).ToInt());
        place.startPara = int(rs.GetValueAt(4).ToInt());
        place.finishPara = int(rs.GetValueAt(5).ToInt());
        places.append(place);
    }
    return !m_db.LastError().IsError();
}

bool CDataEngine::MoveReplacedCodings(int textId, const QList<KeptCodingPlace> &places)
{
    if (places.isEmpty() || ReplacedCodingColumns().isEmpty())
        return true;
    const QString table = Q(ReplacedCodingsTable());
    const QString moved =
        QStringLiteral("UPDATE %1 SET [StartChar]=?1,[FinishChar]=?2,[StartPara]=?3,"
                       "[FinishPara]=?4 WHERE [Action]=?5 AND [ID]=?6 AND [TextID]=?7;")
            .arg(table);
    const QString words = QStringLiteral("UPDATE %1 SET [Preview]=?1,[Text]=?2 "
                                         "WHERE [Action]=?3 AND [ID]=?4 AND [TextID]=?5;")
                              .arg(table);
    const QString gone =
        QStringLiteral("DELETE FROM %1 WHERE [Action]=?1 AND [ID]=?2 AND [TextID]=?3;").arg(table);
    for (const KeptCodingPlace &place : places) {
        const CSqlValue action = Int(place.action), key = Int(place.codingId), text = Int(textId);
        if (place.deleted) {
            if (!m_db.Execute(gone, {action, key, text}))
                return false;
            continue;
        }
        if (!m_db.Execute(moved, {Int(place.startChar), Int(place.finishChar), Int(place.startPara),
                                  Int(place.finishPara), action, key, text}))
            return false;
        if (!place.newWords)
            continue;
        // Stored as a coding's rich text is.
        QByteArray rtf = place.text;
        PackBlob(rtf);
        if (!m_db.Execute(words, {Txt(place.preview.left(FIELD_TEXT_CHARS)),
                                  rtf.isNull() ? CSqlValue() : CSqlValue::FromBlob(rtf), action,
                                  key, text}))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- models

bool CDataEngine::ListModels(QList<int> &ids, QStringList &names)
{
    CSqlDynaset rs(&m_db);
    if (!rs.Open(QStringLiteral("SELECT [ID], [Name] FROM [sys_Models] ORDER BY [ID];")))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        ids << int(rs.GetValueAt(0).ToInt());
        names << rs.GetValueAt(1).ToText();
    }
    return !m_db.LastError().IsError();
}

bool CDataEngine::LoadModel(ModelRecord &model)
{
    if (model.m_id == 0)
        return true;
    CSqlRecordset rs(&m_db);
    if (!rs.Open(QStringLiteral("SELECT * FROM [sys_Models] WHERE [ID]=?1;"), {Int(model.m_id)}) ||
        rs.IsEOF())
        return false;
    const CSqlValue name = rs.GetValue(QStringLiteral("Name"));
    const CSqlValue author = rs.GetValue(QStringLiteral("Author"));
    const CSqlValue date = rs.GetValue(QStringLiteral("Date"));
    model.m_name = name.GetKind() == CSqlValue::Text ? name.ToText() : QString();
    model.m_author = author.GetKind() == CSqlValue::Text ? author.ToText() : QString();
    if (date.GetKind() == CSqlValue::Real || date.GetKind() == CSqlValue::Integer) {
        model.m_date.m_date = date.ToDouble();
        model.m_date.m_status = OLE_DATE_VALID;
    } else {
        model.m_date.m_status = OLE_DATE_NULL;
    }
    return rs.ReadLongBinary(QStringLiteral("Comment"), model.m_comment) &&
           rs.ReadLongBinary(QStringLiteral("Data"), model.m_data);
}

bool CDataEngine::SaveModel(ModelRecord &model)
{
    if (!m_db.IsOpen())
        return false;
    if (model.m_id == 0) {
        // Models are numbered as the rows of the topics are: never a number
        // an earlier model had, so that a window still holding a deleted
        // model never saves it over a new one.
        const CSqlValue max =
            m_db.QueryValue(QStringLiteral("SELECT Max(ID) As [MaxID] FROM [sys_Models];"));
        if (m_db.LastError().IsError())
            return false;
        int mark = 0;
        if (!ReadMark(m_db, ModelKeyMarkSetupKey(), mark))
            return false;
        const qint64 last = std::max<qint64>(max.ToInt(), mark);
        if (last >= std::numeric_limits<int>::max())
            return false;
        model.m_id = int(std::max<qint64>(last, 0)) + 1;
    }
    const QList<CSqlValue> values{
        Int(model.m_id),
        Txt(model.m_name),
        CSqlValue::FromDouble(model.m_date.m_date),
        Txt(model.m_author),
        model.m_comment.isEmpty() ? CSqlValue() : CSqlValue::FromBlob(model.m_comment),
        model.m_data.isEmpty() ? CSqlValue() : CSqlValue::FromBlob(model.m_data)};
    const CSqlValue count = m_db.QueryValue(
        QStringLiteral("SELECT count(*) FROM [sys_Models] WHERE [ID]=?1;"), {Int(model.m_id)});
    if (m_db.LastError().IsError())
        return false;
    if (count.ToInt() > 0)
        return m_db.Execute(
            QStringLiteral("UPDATE [sys_Models] SET [Name]=?2,[Date]=?3,[Author]=?4,[Comment]=?5,"
                           "[Data]=?6 WHERE [ID]=?1;"),
            values);
    return m_db.Execute(
        QStringLiteral("INSERT INTO [sys_Models] ([ID],[Name],[Date],[Author],[Comment],[Data]) "
                       "VALUES (?1,?2,?3,?4,?5,?6);"),
        values);
}

bool CDataEngine::DeleteModel(int modelId)
{
    if (!m_db.IsOpen())
        return false;
    // The newest model's number is kept with its deletion (see SaveModel).
    const CSqlValue max = m_db.QueryValue(QStringLiteral("SELECT Max(ID) FROM [sys_Models];"));
    int mark = 0;
    if (m_db.LastError().IsError() || !ReadMark(m_db, ModelKeyMarkSetupKey(), mark))
        return false;
    const bool largest = !max.IsNull() && max.ToInt() == modelId;
    return DeleteKeepingMark(QStringLiteral("DELETE FROM [sys_Models] WHERE [ID]=?1;"), modelId,
                             largest, ModelKeyMarkSetupKey(), std::max(mark, modelId));
}
