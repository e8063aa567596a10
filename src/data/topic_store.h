#pragma once

#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

#include "data/field_def.h"
#include "data/object_ref.h"
#include "data/row_cursor.h"
#include "data/topic.h"
#include "data/topic_ids.h"

class TopicListener;
struct ModelRecord;

// The map from topic id to topic through which every subsystem reads and
// changes project objects. Every operation with a topic id answers false, 0,
// null or empty text when the store has no such topic.
class CTopicStore
{
public:
    CTopicStore() = default;
    ~CTopicStore();
    CTopicStore(const CTopicStore &) = delete;
    CTopicStore &operator=(const CTopicStore &) = delete;

    const QString &GetUserName() const { return m_userName; }
    void SetUserName(const QString &name) { m_userName = name; }
    // The database engine of the store (also the listener of its loaded topics), or null.
    TopicListener *GetEngine() const { return m_engine; }
    void SetEngine(TopicListener *engine) { m_engine = engine; }

    // Topics.
    CTopic *CreateTopic(int topicId);
    CTopic *GetTopic(int topicId) const;
    // The change stamp of every topic but those listed, by topic id: while
    // the list stays the same, no row of those topics was written.
    std::vector<std::pair<int, quint64>> ChangeStampsExcept(std::initializer_list<int> topicIds) const;
    int GetRowCount(int topicId) const;
    int GetLargestKey(int topicId) const;
    void ClearAll();

    // Rows.
    bool NewRow(int topicId, RowCursor &cursor, int key);
    // Told when a new row could not be numbered because the topic has given
    // the largest number there is (CTopic::KeysUsedUp), so that the user
    // learns why nothing was made; the same for a new model (MODEL_NUMBERS).
    void SetKeysUsedUpNote(std::function<void(int topicId)> note) { m_keysUsedUp = std::move(note); }
    bool ReadRow(int topicId, int key, RowCursor &cursor, bool loadBlobs);
    bool CopyRow(int topicId, int key, RowCursor &cursor);
    bool DeleteRow(int topicId, int key, CObjectRefArray *deleted, CObjectRefArray *changed);
    bool RemoveRow(int topicId, int key);
    // The bytes of one blob field of many rows as stored, read in a few
    // statements (see TopicListener::ReadStoredBlobs); UnpackBlob makes each
    // what ReadRow gives. A key without a row in memory gives a null array.
    // False when the topic's engine cannot read this way.
    bool ReadStoredBlobs(int topicId, int fieldId, const QList<int> &keys,
                         QList<QByteArray> &bytes);
    bool ListKeys(int topicId, CIdArray &ids) const;
    bool GetKeysByLink(int topicId, int parentTopicId, int parentKey, CIdArray &ids) const;
    int GetLinkedKey(int topicId, int key, int parentTopicId) const;
    bool GetDistinctValues(int topicId, int fieldId, QStringList *values) const;
    bool AppendRowText(int topicId, int key, bool full, QString &buffer);
    QString GetRowText(int topicId, int key, bool full);
    QString GetRowAnnotation(int topicId, int key);

    // Fields.
    bool GetFieldDef(int topicId, int fieldId, FieldDef &definition) const;
    bool FindFieldByName(int topicId, const QString &name, FieldDef &definition) const;
    bool GetFieldIds(int topicId, CIdArray &ids, bool putFirst) const;
    bool GetUserFieldIds(int topicId, CIdArray &ids) const;
    int CountUserFields(int topicId) const;
    bool GetFieldNames(int topicId, QStringList &names) const;
    // The definition receives the new field's id and column name.
    bool AddField(int topicId, FieldDef &definition);
    // AddField for `count` fields at once, in their order (ids one after the
    // other); the rows are laid out anew only once.
    bool AddFields(int topicId, FieldDef *definitions, int count);
    bool DeleteField(int topicId, int fieldId);
    // The name is cut to 63 characters, the caller's text too.
    bool RenameField(int topicId, int fieldId, QString &name);
    bool SetFieldState(int topicId, int fieldId, int state);
    // True only when a listener exists and agreed; memory keeps the new type.
    bool SetFieldType(int topicId, int fieldId, int type);
    void AddChildTopic(int parentTopicId, int childTopicId);

    // Models of the graphical modeler, through the engine; false without one.
    bool LoadModel(ModelRecord &model);
    bool SaveModel(ModelRecord &model);
    bool DeleteModel(int modelId);
    bool ListModels(QList<int> &ids, QStringList &names);

    // Undoes the counts and back references that depend on a row before it is
    // deleted and lists the objects whose display changes. Always true.
    bool AdjustCountsBeforeDelete(int topicId, int key, CObjectRefArray *changed);

    // What every row of a topic keeps, whichever path writes it: a coding's
    // paragraph range runs forward. Applied to the row before it is saved.
    static void KeepRowInOrder(int topicId, RowCursor &cursor);

private:
    friend class CTopic;

    // Cascading deletes defer the compaction of every topic they touch until
    // the outermost delete ends.
    void BeginCascade() { ++m_cascadeDepth; }
    void EndCascade();
    void NoteRowsRemoved(CTopic *topic);
    bool InCascade() const { return m_cascadeDepth > 0; }
    // Adds (topic, id) to a list of changed objects; with `once` only when the
    // list does not hold it yet.
    void NoteChanged(CObjectRefArray *changed, bool once, int topic, int id);
    bool AppendRowTextAt(int topicId, int key, bool full, QString &buffer, int depth);
    QString RowAnnotation(int topicId, int key, int depth);

    QString m_userName;
    TopicListener *m_engine = nullptr;
    std::function<void(int topicId)> m_keysUsedUp;
    std::map<int, std::unique_ptr<CTopic>> m_topics;
    // Topics replaced by CreateTopic stay alive: windows may still point at them.
    std::vector<std::unique_ptr<CTopic>> m_retired;
    int m_cascadeDepth = 0;
    std::vector<CTopic *> m_pendingCompaction;
    // Rows of the running cascade that are being deleted (topic id, key).
    QSet<QPair<int, int>> m_deleting;
    // What the changed-objects list of the running cascade holds.
    CObjectRefArray *m_changedList = nullptr;
    qsizetype m_changedListSize = 0;
    QSet<QPair<int, int>> m_changedSeen;
};

// True when both texts are equal, case-sensitive.
bool IsSameText(const QString &text, const QString &other);
