#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "data/topic_listener.h"
#include "platform/sql_database.h"

class QTimer;
class CSqlTableDef;
class CSqlTransaction;
class CTextTable;
class CTopic;
class RowCursor;
struct FieldCell;
struct FieldDef;
struct KeptCodingPlace;
struct ModelRecord;

// Roles of a database file (its sys_Setup "DataType").
inline constexpr const char *DATA_ROLE_MAIN = "MAIN";
inline constexpr const char *DATA_ROLE_EXCHANGE = "EXCHANGE";

// Owns one project database file: opens it exclusively, creates it with the
// full schema when it does not exist, upgrades older schemas, loads topics,
// writes every change of a loaded topic through at once (it is the topics'
// listener), and keeps setup values and models. Every SQL statement of the
// data model goes through here; user texts only as bound parameters.
class CDataEngine : public TopicListener
{
public:
    explicit CDataEngine(const QString &role = QString::fromLatin1(DATA_ROLE_MAIN));
    ~CDataEngine() override;
    CDataEngine(const CDataEngine &) = delete;
    CDataEngine &operator=(const CDataEngine &) = delete;

    // Opens the file, or creates it when there is no file at the path. An
    // existing file that cannot be opened (locked, damaged, not a project) is
    // left as it is and the result is false, with the reason in LastError().
    virtual bool OpenDatabase(const QString &path);
    // False, with the reason in LastError(), when the file's last writes
    // could not be written back into it or the file not be closed cleanly.
    virtual bool Close();
    virtual bool IsOpen() const;
    // Closes the file after a load that failed, leaving the file and the log
    // beside it as they were (CSqlDatabase::Abandon).
    void Abandon();
    // Whether the open or Abandon() found the log beside the file to be not
    // its own or damaged.
    bool LogNotOfFile() const { return m_db.LogNotOfFile(); }
    // The open found a log of an earlier session beside the file (see
    // CSqlDatabase::RecoversLog) and took it in: where the byte copies of
    // the file and the log as they were before are. Empty otherwise.
    QString RecoveryFileCopy() const { return m_db.RecoveryFileCopy(); }
    QString RecoveryLogCopy() const { return m_db.RecoveryLogCopy(); }
    // Why the project as the log of an earlier session makes it was refused
    // (its rows do not hang together, CheckProjectConsistency); empty when
    // it was not. The file and the log were left as they were.
    QString RecoveryFault() const { return m_recoveryFault; }
    // Whether the last OpenDatabase brought an older file to this version
    // (the file then holds the new schema, whatever follows).
    bool UpgradedAtOpen() const { return m_upgradedAtOpen; }
    // The copies of the file and the log could not be made before the log
    // was taken in; the open was refused (the reason is in LastError()).
    bool RecoveryCopiesFailed() const { return m_db.RecoveryCopiesFailed(); }
    // The bytes those copies need on the disk.
    qint64 RecoveryCopiesNeed() const { return m_db.RecoveryCopiesNeed(); }
    // The log taken in held more than could be read (CSqlDatabase::
    // RecoveredLogDamaged): the size of its last run, and the bytes read.
    bool RecoveredLogDamaged() const { return m_db.RecoveredLogDamaged(); }
    qint64 RecoveredLogSize() const { return m_db.RecoveredLogSize(); }
    qint64 RecoveredLogReadable() const { return m_db.RecoveredLogReadable(); }
    // From now on the log is written back into the file once `msec` passed
    // without a write, and once a user command that wrote has returned (0:
    // only at the end of bulk writes and at the close), so that a copy of
    // the file alone holds every finished command.
    void SetIdleWriteBack(int msec);
    // Called when one of those write-backs is refused (a full disk) after
    // the last one succeeded: the project file alone lacks the last changes,
    // which stay in the log beside it. Not while a command is under way (its
    // end decides), and not right after a refused write of the user's was
    // told: that one message tells the full disk, and the write-back is
    // tried again after the next command that writes.
    void SetWriteBackRefused(std::function<void(const CSqlError &)> refused)
    {
        m_writeBackRefused = std::move(refused);
    }

    // Topic load and write-through.
    virtual bool LoadTopic(CTopic *topic);
    // The topic's name, templates and fields as LoadTopic reads them, with no
    // rows: for a topic whose rows are read once, by ReadEveryRow.
    bool LoadTopicDefinition(CTopic *topic);
    // Every stored row of a topic, blobs too (as the file stores them, for a
    // copy), in the order the file holds them, one at a time into one
    // cursor that `each` may take cells from (with the row's key); the rows
    // are not added to the topic, and the texts of a row last until the next
    // one is read. Stops when `each` returns false. The rows are read ahead
    // on a thread of their own while `each` works (CSqlReadAhead). False when
    // the rows could not be read, for a topic that holds rows, and for one
    // with variable fields (their values are not read here).
    bool ReadEveryRow(CTopic *topic, const std::function<bool(int key, RowCursor &row)> &each);
    bool SaveRow(RowCursor *cursor, bool withBlobs, bool fullRow) override;
    // The statements and cells with which SaveRow writes a row of the topic
    // with its rich texts, for a writer of many such rows (CRowsWrittenAhead):
    // false where the file cannot tell adding from updating in one statement.
    struct RowUpsertStatements {
        QString oneRow;
        QString manyRows; // `rows` rows at once; empty where only one fits
        int rows = 0;
        std::vector<FieldCell> cells; // the written fields, bound in this order
    };
    bool RowUpsert(CTopic *topic, RowUpsertStatements &statements);
    // Binds a cell of a written row. `packBlob`: the cell is the written
    // row's own (SaveRow), so its blob is packed in place and its characters
    // and bytes are bound where they are.
    static bool BindCell(struct sqlite3_stmt *stmt, int index, FieldCell &cell, bool packBlob);
    bool SaveFieldValue(CTopic *topic, int key, const FieldCell &cell) override;
    bool DeleteRow(CTopic *topic, int key) override;
    bool LoadBlobFields(RowCursor *cursor) override;
    bool ReadStoredBlobs(CTopic *topic, int fieldId, const QList<int> &keys,
                         QList<QByteArray> &bytes) override;
    // For every stored row of the topic, in one statement: its key, a whole
    // number field, and the length, the first and the last `endBytes` bytes of
    // a blob field as stored (packed or not). The rest of the blob is not
    // copied anywhere. False when the topic or its fields have no columns or
    // the statement fails.
    bool ReadStoredBlobEnds(
        CTopic *topic, int blobFieldId, int numberFieldId, int endBytes,
        const std::function<void(int key, int number, qint64 length, const QByteArray &head,
                                 const QByteArray &tail)> &each);
    // A cell of a stored row as the file holds it, as text (a number beyond an
    // int as it stands, not as a cell reads it), cut for echoing in a
    // message; empty for a missing row or a null.
    QString StoredCellText(CTopic *topic, int key, int fieldId);
    bool AddField(CTopic *topic, const FieldDef &definition) override;
    bool RenameField(int topicId, int fieldId, const QString &name) override;
    bool RetypeField(int topicId, int fieldId, int type) override;
    bool DeleteField(CTopic *topic, const FieldDef &definition) override;

    // The file name (full path true) or its folder with a trailing separator.
    virtual QString GetPath(bool fullPath) const;
    // The path of the open database file, as the recent-projects list keeps it.
    QString GetDatabasePath() const { return GetPath(true); }

    // Setup values: a text Value and a byte string Data per key.
    virtual bool GetSetupData(const QString &key, QByteArray &bytes);
    virtual bool GetSetupValue(const QString &key, QString &text);
    // Packs the caller's array in place when that pays off.
    virtual bool SetSetupData(const QString &key, QByteArray &bytes);
    virtual bool SetSetupValue(const QString &key, const QString &text);
    virtual bool DeleteSetup(const QString &key);
    // Keeps `mark` as the largest key the topic has given (CTopic::GetKeyMark).
    bool StoreKeyMark(int topicId, int mark);
    // Topics loaded in key order because their stored sort field names no
    // column of their table ("topic: field", the field cut for showing);
    // taken by whoever tells the user.
    QStringList TakeUnusableSortFields() { return std::exchange(m_unusableSortFields, {}); }

    // Codings that a coding action replaced (a new coding of the same code
    // inside or around them), kept row for row as stored, so that undoing
    // the action gives them back as they were. The table is made with the
    // first coding kept; files without it have nothing kept.
    // Copies the stored row of the coding under the action; false when the
    // file refused it.
    bool KeepReplacedCoding(int action, int codingId);
    // The codings kept for the action, in key order: `each` hears the kept
    // coding's key, text, code and range, and may fill a row of the codings
    // topic with every stored cell but the key (rich texts as stored)
    // through `fill`; false from `each` stops. False when the rows could not
    // be read.
    struct ReplacedCoding {
        int key = 0;
        int textId = 0;
        int codeId = 0;
        int start = 0;
        int finish = 0;
    };
    using FillRow = std::function<void(RowCursor &row)>;
    bool ReadReplacedCodings(
        CTopic *codings, int action,
        const std::function<bool(const ReplacedCoding &kept, const FillRow &fill)> &each);
    // Forgets what was kept for the action, and with `ofAction` also the
    // action's own codings that later actions replaced.
    bool DropReplacedCodings(int action, bool ofAction);
    // The actions something is kept for.
    bool ReadKeptActions(QList<int> &actions);
    // Forgets what was kept for the `gone` actions (those without codings),
    // unless undoing an action with codings would give back codings of one
    // of them, directly or through others of them.
    bool DropReplacedCodingsOfGoneActions(const QList<int> &gone);
    // Forgets kept codings whose text or code is no longer there.
    bool DropReplacedCodingsOfGoneObjects();
    // The indexes of the table of replaced codings by text, by code and by
    // the replaced coding's own action, which tables of older versions lack
    // (nothing to do without the table).
    bool IndexReplacedCodings();
    // What is kept of the codings of one text, as the edit of the text sees
    // it: action, key, range and paragraphs.
    bool ReadReplacedCodingPlaces(int textId, QList<KeptCodingPlace> &places);
    // Where the edit of the text moved its kept codings, or that it took all
    // their words (they go): one statement per coding, in the caller's write.
    bool MoveReplacedCodings(int textId, const QList<KeptCodingPlace> &places);

    // Models of the graphical modeler.
    bool LoadModel(ModelRecord &model) override;
    bool SaveModel(ModelRecord &model) override;
    bool DeleteModel(int modelId) override;
    bool ListModels(QList<int> &ids, QStringList &names) override;

    // Variable values of one row (sys_Values).
    bool LoadValues(RowCursor *cursor);
    bool SaveValues(RowCursor *cursor);

    QString GetDataType() const { return m_role; }
    QString GetVersion() const { return m_version; }
    bool CreateDatabase(const QString &path);
    // The file this engine creates is a temporary one of the program's
    // (under a name of TemporaryPathBeside): it carries the program's mark
    // from its first byte, so that what a killed writer leaves is cleaned up.
    void SetCreatesTemporaryFile(bool temporary) { m_createsTemporary = temporary; }
    bool ReadSetup();
    // Whether the stored topics' fields (sys_Fields) lay rows out as the
    // schema does: every schema field in id order, before any field of the
    // user, with a cell of its type. False, with the reason in LastError(),
    // when they do not.
    bool CheckStoredLayout();
    // Whether every table the file's list of tables (sys_Topics) names for a
    // project table exists; with `complete`, also whether each project table
    // is listed (an older file lists those of its own version). A refusal
    // keeps the message that tells it in m_tableListFault.
    bool CheckTableList(const QString &path, bool complete);
    // Runs SQL text; false on the first failing statement.
    bool Execute(const QString &sql);
    // Writes a compacted copy to the target path (which must not exist); the
    // engine stays open on its own file. The error's description goes to errorText.
    bool Compact(const QString &targetPath, QString &errorText);
    // Adds a column for a field type at a 1-based ordinal position; false, and
    // no column, for types without a column.
    bool CreateField(CSqlTableDef &table, const QString &column, int fieldType,
                     int ordinalPosition);

    // One transaction around bulk work (imports, merges, retrieval results,
    // autocoding): everything written while the guard lives is committed by
    // its Commit() or rolled back when it goes away without one.
    std::unique_ptr<CSqlTransaction> BeginBulk();

    bool UpgradeTo020524();
    bool UpgradeTo020905();
    bool UpgradeTo030419();
    bool UpgradeTo040328();
    bool UpgradeTo050829();
    bool UpgradeTo060909();
    bool UpgradeTo061229();
    bool UpgradeTo080302();

    // The last database failure.
    const CSqlError &LastError() const { return m_db.LastError(); }
    CSqlDatabase *GetDatabase() { return &m_db; }

    // How a failed upgrade is shown to the user (a message box in the
    // program); without one the message is only kept in LastError().
    void SetErrorReporter(std::function<void(const QString &text)> reporter)
    {
        m_reportError = std::move(reporter);
    }
    // Where an upgrade writes the settings it must reset in the program's
    // profile (section, key, value).
    void
    SetProfileWriter(std::function<void(const QString &, const QString &, const QString &)> writer)
    {
        m_writeProfile = std::move(writer);
    }

private:
    // Runs the deletion of the row of a key; when the row held the largest
    // key of its table, the mark is written with it, in one transaction (or
    // in the caller's), so that the number is never given again.
    bool DeleteKeepingMark(const QString &sql, int key, bool largest, const QString &markKey,
                           int mark);
    // The columns of the table of replaced codings; empty when the file has none.
    QStringList ReplacedCodingColumns();
    // Kept codings of a deleted text or code go with it.
    bool DropReplacedCodingsOf(int topicId, int key);
    bool RunUpgrades();
    // Tells the user that the file was refused for its layout; false when it was not.
    bool ReportBadLayout(const QString &path);
    // On an open that takes in a log of an earlier session: whether the file
    // as the log makes it hangs together; false with the fault kept.
    bool RecoveredRowsHangTogether();
    bool RunStep(const QString &target, const std::function<bool()> &step);
    bool WriteVersion(const QString &version);
    bool AddColumn(const QString &table, const QString &column, int fieldType, int position);
    bool RenumberFields(int topicId, const std::function<int(int)> &map, bool values);
    // Whether the SELECT of a write plan finds the key; false, with the error
    // recorded, when the look-up itself failed.
    bool RowExists(const QString &existsSql, int key, bool *exists);
    // Removes every variable value of one object.
    void DeleteObjectValues(int topicId, int key);
    QStringList TableColumns(const QString &table);
    bool SetSetupColumn(const QString &key, const QString &column, const CSqlValue &value);

    // How rows of one topic are written: which fields go to which columns and
    // the statements that do it, made once rather than for every row. A plan
    // serves while the topic's fields look as they did when it was made; any
    // change of a table's columns drops every plan.
    struct RowWriteField {
        int id, type, state, size, offset;
        QString source;
        // The table the plan's text cells read from: a topic made anew has
        // another one, even with the same fields.
        const CTextTable *texts;
        bool operator==(const RowWriteField &) const = default;
    };
    struct RowWritePlan {
        QString source;
        std::vector<RowWriteField> layout; // every field of the topic
        std::vector<int> written;          // positions of the fields written
        QString insertSql, updateSql, existsSql;
        // Insert or update in one statement, where a unique index on the key
        // lets the file tell the two apart; empty otherwise.
        QString upsertSql;
        // The same for `upsertRows` rows at once (0: only one at a time).
        QString upsertManySql;
        int upsertRows = 0;
        // The cells of the written fields, pointed at the row of each write.
        mutable std::vector<FieldCell> cells;
        // The stored blob fields (positions) and the statement that reads them.
        std::vector<int> blobsRead;
        QString blobSelectSql;
    };
    const RowWritePlan *WritePlanFor(CTopic *topic, bool withBlobs, bool fullRow);
    // Rows a statement of many writes at once: sixteen codings to a statement
    // wrote faster than one or 32.
    static constexpr int ROWS_PER_STATEMENT = 16;
    bool HasUniqueIndexOn(const QString &table, const QString &column);
    void ForgetColumns(const QString &table);

    // The write-back the timer starts (idle, or after a command), and what
    // the engine does with its outcome.
    void WriteBackFromTimer();
    // The pause after a command before its write-back starts.
    static constexpr int AFTER_COMMAND_MSEC = 100;
    void WriteBackEnded(CSqlDatabase::WriteBack outcome);
    void TellWriteBackRefused();

    CSqlDatabase m_db;
    std::unique_ptr<QTimer> m_idleWriteBack;
    int m_idleMsec = 0;
    quint64 m_writeBacksStarted = 0;
    bool m_refusalTold = false;
    std::function<void(const CSqlError &)> m_writeBackRefused;
    QHash<qint64, RowWritePlan> m_writePlans; // by topic id and the two write flags
    QString m_version;
    QString m_path;
    QStringList m_unusableSortFields;
    QString m_role;
    QHash<QString, QStringList> m_columns; // table -> its columns, while open
    QString m_layoutTable; // the table whose layout refused the last open
    QString m_tableListFault; // the message of a list of tables that refused it
    QString m_tableListTable; // and the table it named wrongly
    QString m_recoveryFault;
    // The file's header (its first page's first bytes) as it was before the
    // last OpenDatabase touched the file; empty for a file made anew.
    QByteArray m_headerBeforeOpen;
    bool m_upgradedAtOpen = false;
    bool m_createsTemporary = false;
    std::function<void(const QString &)> m_reportError;
    std::function<void(const QString &, const QString &, const QString &)> m_writeProfile;
};
