#pragma once

#include "data/field_def.h"
#include "data/object_ref.h"
#include "data/pane_records.h"

#include <QString>
#include <QStringList>

// Requests of the object lists, the variables editor and the setup editors,
// sent to the notify owner like the pane requests and answered by the
// document. Each sender builds one on its stack and reads the answer fields
// when the call returns.

// NTF_GET_FIELD_DEF: one field definition of a topic.
struct FieldDefRequest : PaneRequest {
    FieldDefRequest() : PaneRequest(NTF_GET_FIELD_DEF) {}
    int fieldId = 0;
    int topic = 0;
    FieldDef definition; // out
    bool found = false;
};

// NTF_COMPARE_ROWS: the order of two rows by one field, for sorting lists.
struct RowCompareRequest : PaneRequest {
    RowCompareRequest() : PaneRequest(NTF_COMPARE_ROWS) {}
    int topic = 0;
    int fieldId = 0;
    int firstId = 0;
    int secondId = 0;
    int result = 0; // negative, 0 or positive
    bool done = false;
};

// NTF_SORT_ROWS: a whole key list put in the order that NTF_COMPARE_ROWS gives
// by one field, ascending or with the comparison negated. Rows of equal value
// keep their order (find-in-column relies on it); keys whose row or value
// cannot be read go last in their old order. One request per sort instead of
// one per comparison: each row is read once.
struct RowSortRequest : PaneRequest {
    RowSortRequest() : PaneRequest(NTF_SORT_ROWS) {}
    int topic = 0;
    int fieldId = 0;
    bool ascending = true;
    QList<std::uint32_t> *keys = nullptr; // not owned; sorted in place
    bool done = false;
};

// NTF_GET_FIELD_VALUES: the distinct non-empty value texts of a field, sorted.
struct FieldValuesRequest : PaneRequest {
    FieldValuesRequest() : PaneRequest(NTF_GET_FIELD_VALUES) {}
    int topic = 0;
    int fieldId = 0;
    QStringList *values = nullptr; // not owned; receives the values
    bool result = false;
};

// NTF_ADD_FIELD: a new field (a variable); the definition comes back as stored.
struct FieldAddRequest : PaneRequest {
    FieldAddRequest() : PaneRequest(NTF_ADD_FIELD) {}
    int topic = 0;
    FieldDef definition;
    bool result = false;
};

// NTF_RENAME_FIELD.
struct FieldRenameRequest : PaneRequest {
    FieldRenameRequest() : PaneRequest(NTF_RENAME_FIELD) {}
    int topic = 0;
    int fieldId = 0;
    QString name; // cut to 63 characters when it is stored
    bool result = false;
};

// NTF_DELETE_FIELD.
struct FieldDeleteRequest : PaneRequest {
    FieldDeleteRequest() : PaneRequest(NTF_DELETE_FIELD) {}
    int topic = 0;
    int fieldId = 0;
    bool result = false;
};

// NTF_GET_FIELD_IDS (ids) and NTF_GET_FIELD_NAMES (names).
struct FieldListRequest : PaneRequest {
    explicit FieldListRequest(int notifyCode = NTF_GET_FIELD_IDS) : PaneRequest(notifyCode) {}
    int topic = 0;
    CIdArray *ids = nullptr;      // not owned
    QStringList *names = nullptr; // not owned
    bool result = false;
};

// NTF_SET_FIELD_TYPE.
struct FieldTypeRequest : PaneRequest {
    FieldTypeRequest() : PaneRequest(NTF_SET_FIELD_TYPE) {}
    int topic = 0;
    int fieldId = 0;
    int type = 0;
    bool result = false;
};

// NTF_READ_SETUP_VALUE, NTF_WRITE_SETUP_VALUE, NTF_DELETE_SETUP_VALUE.
struct SetupValueRequest : PaneRequest {
    explicit SetupValueRequest(int notifyCode = NTF_READ_SETUP_VALUE) : PaneRequest(notifyCode) {}
    QString key;
    QString value; // out for reading, in for writing
    bool result = false;
};

// NTF_OBJECT_CHANGED and NTF_DELETE_OBJECT: one object by reference.
struct ObjectRefRequest : PaneRequest {
    explicit ObjectRefRequest(int notifyCode = NTF_OBJECT_CHANGED) : PaneRequest(notifyCode) {}
    int topic = 0;
    int id = 0;
    bool result = false;
};

// NTF_GET_HIT_CONTEXT: the context of one search hit as the search shows it.
struct HitContextRequest : PaneRequest {
    HitContextRequest() : PaneRequest(NTF_GET_HIT_CONTEXT) {}
    int key = 0;
    QString text; // out
    bool answered = false;
};
