#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class CTopic;
class RowCursor;
struct FieldDef;
struct FieldCell;
struct ModelRecord;

// What a topic tells the database engine that loaded it. Rows, field additions
// and field removals go to the database first (a false result refuses the
// change); single cells, renames, retypes and row deletions change memory first
// and the result is only reported. A topic without a listener acts as if
// every call returned true.
class TopicListener
{
public:
    virtual ~TopicListener() = default;

    // Before a row is copied into memory.
    virtual bool SaveRow(RowCursor *cursor, bool withBlobs, bool fullRow) = 0;
    // After one cell changed in memory.
    virtual bool SaveFieldValue(CTopic *topic, int key, const FieldCell &cell) = 0;
    // After the row left memory.
    virtual bool DeleteRow(CTopic *topic, int key) = 0;
    // Fills the cursor's blob cells (the cursor owns the arrays).
    virtual bool LoadBlobFields(RowCursor *cursor) = 0;
    // The bytes of one blob field of many rows, as stored (packed values stay
    // packed), for long read loops that would otherwise read row by row:
    // `bytes[i]` belongs to `keys[i]`, null where the row or its value is
    // missing. False when the engine cannot read this way.
    virtual bool ReadStoredBlobs(CTopic *topic, int fieldId, const QList<int> &keys,
                                 QList<QByteArray> &bytes)
    {
        return false;
    }
    // Before the field is added; `definition` already carries its id and column name.
    virtual bool AddField(CTopic *topic, const FieldDef &definition) = 0;
    // After the rename in memory.
    virtual bool RenameField(int topicId, int fieldId, const QString &name) = 0;
    // After the type changed in memory.
    virtual bool RetypeField(int topicId, int fieldId, int type) = 0;
    // Before the field is removed.
    virtual bool DeleteField(CTopic *topic, const FieldDef &definition) = 0;

    // The modeler's stored models, offered through the topic store. An engine
    // without a database answers false.
    virtual bool ListModels(QList<int> &ids, QStringList &names) { return false; }
    virtual bool LoadModel(ModelRecord &model) { return false; }
    virtual bool SaveModel(ModelRecord &model) { return false; }
    virtual bool DeleteModel(int modelId) { return false; }
    // Whether a new model can get no number: the project has given the
    // largest number there is.
    virtual bool ModelNumbersUsedUp() { return false; }
};
