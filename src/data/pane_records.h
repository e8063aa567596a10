#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "platform/ole_date.h"

class QObject;
class RowCursor;

// Requests that a pane (or any window showing project objects) sends to its
// notify owner: its owner window when one is set, else its parent. The owner,
// in practice the main frame, answers at once from the document; the sender
// reads the answer fields when the call returns.

// Notification codes.
enum NotifyCode : int {
    NTF_GET_ROW = -199,
    NTF_GET_FIELD_DEF = -201,
    NTF_GET_OBJECT_INFO = -202,
    NTF_RCLICK_OBJECT = -203,
    NTF_CLICK_OBJECT = -204,
    NTF_DBLCLK_OBJECT = -205,
    NTF_DROP_OBJECTS = -206,
    NTF_COMPARE_ROWS = -207,
    NTF_SET_FIELD_TEXT = -208,
    NTF_GET_FIELD_VALUES = -209,
    NTF_ADD_FIELD = -210,
    NTF_RENAME_FIELD = -211,
    NTF_DELETE_FIELD = -212,
    NTF_GET_FIELD_IDS = -213,
    NTF_GET_FIELD_NAMES = -214,
    NTF_OBJECT_CHANGED = -215,
    NTF_DELETE_OBJECT = -216,
    NTF_READ_SETUP_VALUE = -217,
    NTF_WRITE_SETUP_VALUE = -218,
    NTF_DELETE_SETUP_VALUE = -219,
    NTF_DROP_RTF_FILES = -220,
    NTF_SET_FIELD_TYPE = -221,
    NTF_SORT_ROWS = -222,
    NTF_GET_HIT_CONTEXT = -223,
    NTF_GET_STORED_BLOBS = -224,
};

// Modifier keys carried in requests.
enum ModifierKey : int {
    MODKEY_SHIFT = 1,
    MODKEY_CTRL = 2,
    MODKEY_ALT = 4,
};

// Common head of every request record: who sent it and what it asks.
struct PaneRequest
{
    QObject *from = nullptr; // the sending window
    int idFrom = 0;          // the sender's control id
    int code = 0;            // one of NotifyCode

    PaneRequest() = default;
    explicit PaneRequest(int notifyCode) : code(notifyCode) {}
    PaneRequest(const PaneRequest &) = default;
    PaneRequest &operator=(const PaneRequest &) = default;
    virtual ~PaneRequest() = default;

    void SetSender(QObject *sender, int controlId)
    {
        from = sender;
        idFrom = controlId;
    }
};

// What answers requests: the main frame, and windows that host children and
// pass their requests on. Returns true when the request was handled.
class CPaneRequestReceiver
{
public:
    virtual ~CPaneRequestReceiver() = default;
    virtual bool OnPaneRequest(PaneRequest &request) = 0;
};

// NTF_GET_ROW: one row of a topic.
struct RowRequest : PaneRequest
{
    RowRequest() : PaneRequest(NTF_GET_ROW) {}
    int key = 0;
    int topic = 0;
    bool loadBlobs = false;
    RowCursor *cursor = nullptr; // the requester's cursor; receives a copy of the row
    bool answered = false;
};

// NTF_GET_STORED_BLOBS: one blob field of many rows at once, as stored (packed
// values stay packed: UnpackBlob makes each what a row read gives), for long
// loops such as exports. Unanswered, the sender reads row by row.
struct StoredBlobsRequest : PaneRequest
{
    StoredBlobsRequest() : PaneRequest(NTF_GET_STORED_BLOBS) {}
    int topic = 0;
    int fieldId = 0;
    QList<int> keys;
    QList<QByteArray> bytes; // one per key; null where the row or value is missing
    bool answered = false;
};

// Request bits of ObjectInfoRequest.
enum ObjectInfoBits : int {
    OIR_ICON = 0x1,
    OIR_NAME = 0x2,
    OIR_FULL_NAME = 0x4,
    OIR_ANNOTATION = 0x8,
    OIR_STATE = 0x10,
    OIR_ORDER = 0x20,
    OIR_PARENT = 0x40,
    OIR_RTF = 0x80,
    OIR_COLOR = 0x100,
    OIR_COUNT = 0x200,
    OIR_MEMO = 0x400,
    OIR_COLOR_INDEX = 0x800,
    OIR_COMMENT = 0x1000,
};

// Longest name text an ObjectInfoRequest carries; a longer rendering is cut.
inline constexpr int OIR_MAX_NAME = 511;

// NTF_GET_OBJECT_INFO: an object's display data (direction 1) or a change of
// its name, state, order or parent (direction 0).
struct ObjectInfoRequest : PaneRequest
{
    ObjectInfoRequest() : PaneRequest(NTF_GET_OBJECT_INFO) {}
    int id = 0;
    int topic = 0; // topic, tree-root kind (1, 3, 7, 23) or 13 (paragraph label)
    int bits = 0;  // ObjectInfoBits
    int icon = 0;
    int activationLook = 0;
    QString name; // both name bits append to what the requester hands in
    QString annotation;
    int state = 0;
    int order = 0;
    int parentTopic = 0;
    int parentId = 0;
    QByteArray richText; // RTF bytes
    std::uint32_t color = 0; // 0x00BBGGRR
    int count = 0;
    int memoId = 0;
    int colorIndex = 0;
    QString comment;
    bool read = true; // true: answer the out fields; false: change the object
    bool answered = false;
};

// NTF_CLICK_OBJECT, NTF_RCLICK_OBJECT, NTF_DBLCLK_OBJECT.
struct ObjectNotify : PaneRequest
{
    explicit ObjectNotify(int notifyCode = NTF_CLICK_OBJECT) : PaneRequest(notifyCode) {}
    int id = 0;
    QList<std::uint32_t> selection;
    int topic = 0;
    int extra = 0; // an object list: the field id of the clicked column; 0 elsewhere
    int x = 0; // screen position
    int y = 0;
    int keys = 0; // ModifierKey bits
    std::int64_t result = 0;
};

// NTF_DROP_OBJECTS: query (mode 0, while dragging over) or perform (mode 1)
// the drop of a project object on another.
struct DropRequest : PaneRequest
{
    DropRequest() : PaneRequest(NTF_DROP_OBJECTS) {}
    int x = 0;
    int y = 0;
    int keys = 0;
    int mode = 0; // 0 query, 1 drop
    int draggedId = 0;
    int draggedTopic = 0; // 15: a text selection or a retrieved segment
    int targetId = 0;
    int targetTopic = 0; // 15: the text selection of the document browser
    int effect = 0;      // DropEffect
    bool answered = false;

    // The effect the sender may use: none unless the owner answered.
    int Effect() const { return answered ? effect : 0; }
};

// NTF_DROP_RTF_FILES: rich-text files dropped on an object (a text group).
struct FileDropRequest : PaneRequest
{
    FileDropRequest() : PaneRequest(NTF_DROP_RTF_FILES) {}
    int x = 0;
    int y = 0;
    int keys = 0;
    int targetId = 0;
    int targetTopic = 0;
    const QStringList *files = nullptr; // not owned
    bool answered = false;
};

// NTF_SET_FIELD_TEXT: one field of one object set from its text form.
struct FieldTextRequest : PaneRequest
{
    FieldTextRequest() : PaneRequest(NTF_SET_FIELD_TEXT) {}
    int topic = 0;
    int id = 0;
    int fieldId = 0;
    QString value;
    bool answered = false;
    int result = 0;
};

// Pane-side copies of topic rows. Short texts hold at most 63 characters when
// they are written back to a row; blobs are the stored bytes (null for none).

// Each copy reads itself from a row cursor of its topic (false, nothing
// changed, for an empty cursor or one of another topic) and writes itself into
// one, the blobs included.

// Codings (topic 10).
struct CodingRow
{
    CodingRow(); // every number 0, texts empty, no rich text, dated now
    bool ReadFrom(const RowCursor &row);
    bool WriteTo(RowCursor &row) const;
    // A coding made in another store from `source`: no action, and the rich
    // text moves over. Key, text and code are the caller's.
    void CopyFrom(CodingRow &source);
    int id = 0;
    int actionId = 0;   // TAID: the coding action
    int type = 0;       // colour index
    int textId = 0;
    int codeId = 0;     // WordID
    int startChar = 0;
    int finishChar = 0;
    int startPara = 0;
    int finishPara = 0;
    int weight = 0;
    QString preview;
    QByteArray text;    // the segment's rich text
    QString author;
    OleDateTime date;
    QString comment;
    int groupId = 0;
};

// A coding kept for the undo of the action that replaced it, as an edit of
// its text sees it: where it stands, or that the edit took all its words.
// Where the edit reached into its words, the rich text and preview of its
// new range come with it; one only moved keeps those it has.
struct KeptCodingPlace {
    int action = 0;   // the action that replaced it
    int codingId = 0; // its key
    int startChar = 0;
    int finishChar = 0;
    int startPara = 0;
    int finishPara = 0;
    bool deleted = false;
    bool newWords = false;
    QString preview;
    QByteArray text;
};

// Memos (topic 11).
struct MemoRow
{
    MemoRow() = default;
    // Numbers 0, texts empty, date zero, no blobs.
    void Clear() { *this = MemoRow(); }
    bool ReadFrom(const RowCursor &row);
    bool WriteTo(RowCursor &row) const;
    // A memo made in another store from `source`; the rich text and the code
    // list move over. Key, text and code are the caller's.
    void CopyFrom(MemoRow &source);
    // The i-th entry of the code list; 0 beyond its end.
    int GetCode(int index) const;
    // Sets the i-th entry; nothing beyond the end.
    void SetCode(int index, int codeId);
    int GetCodeCount() const { return int(codewords.size() / 4); }
    int id = 0;
    int groupId = 0;
    int textId = 0;
    int paragraph = 0;
    int codeId = 0;     // WordID
    int setId = 0;
    int type = 0;       // memo type 0 to 10
    int pos = 0;        // anchor character position
    QString title;
    QString author;
    OleDateTime date;
    QByteArray text;      // rich text
    QByteArray codewords; // array of 32-bit code ids
    QString preview;
};

// Texts (topic 5), without the variables (they stay in the row cursor).
struct TextRow
{
    bool ReadFrom(const RowCursor &row);
    bool WriteTo(RowCursor &row) const;
    // A text made in another store from `source`: not open, not activated;
    // the rich text moves over. Index, group and the memo counters and link
    // are the target's own and stay as they are.
    void CopyFrom(TextRow &source);
    int id = 0;
    int index = 0;
    int groupId = 0;
    int state = 0;
    int type = 0;
    QByteArray text; // rich text
    QString name;
    OleDateTime date;
    int codes = 0;
    int memos = 0;
    int memoId = 0;
    QString author;
    int size = 0;
};

// Links (topic 12).
struct LinkRow
{
    bool ReadFrom(const RowCursor &row);
    bool WriteTo(RowCursor &row) const;
    int id = 0;
    int textId = 0;
    int startChar = 0;
    int finishChar = 0;
    int linkId = 0;
    QByteArray text;
};

// One line of the code tree in depth-first order.
struct TreeRow
{
    int id = 0;
    int parentId = 0;
    int depth = 0; // 1 directly under the code-system root
    std::uint8_t expanded = 0;
    std::uint8_t hasChildren = 0;
    std::uint8_t hasPrevSibling = 0;
    std::uint8_t hasNextSibling = 0;
    // lineFlags[k - 1] is 1 when the ancestor at depth k has a next sibling.
    std::uint8_t lineFlags[100] = {};
    int pairCount = 0;
};
