#pragma once

#include "platform/color_utils.h"

#include <QList>
#include <QString>

#include <cstdint>

// What the object list keeps without widgets: the column records, the
// saved column state and the colour rules of the cells.

// The key of the placeholder: it is never drawn, counted or reported, and it
// always sorts last. The list keeps its per-column texts beside the rows.
inline constexpr std::uint32_t PLACEHOLDER_KEY = 999999999;

// Longest cell or title text the list handles.
inline constexpr int OBJECT_LIST_TEXT_CHARS = 511;

// Fixed width of the image column and the smallest width of any other column.
inline constexpr int OBJECT_LIST_IMAGE_WIDTH = 26;
inline constexpr int OBJECT_LIST_MIN_WIDTH = 45;
inline constexpr int OBJECT_LIST_DEFAULT_WIDTH = 100;
// A column fitted to its texts grows no wider than this: a long text such as
// a memo or a hit's context stays shortened.
inline constexpr int OBJECT_LIST_FIT_MAX_WIDTH = 400;
// Wider than this is taken for a broken entry.
inline constexpr int OBJECT_LIST_MAX_WIDTH = 10000;

// One column of an object list, in the order of the column ids the host gave;
// its index in that array is its record index.
struct ObjectListColumn {
    int fieldId = 0;
    int type = 0;
    int flags = 0;       // field state bits (0x20 image column, 0x40 editable ...)
    int parentTopic = 0; // not 0: a link field
    int order = 0;       // display position
    bool visible = true;
    bool deleted = false;
    int width = 0; // saved width, 0 means the default
    bool option = true;
    QString title;
    QString text; // scratch: the cell text of the row loaded last
    int fitWidth = 0; // the width its texts need when the user has not sized it; 0 unmeasured

    bool IsImage() const;
};

// Where the column state is kept: the profile section "ObjList<topic>", or the
// project's setup values under "ObjList<topic>-<entry>".
class CColumnStatePlace
{
public:
    virtual ~CColumnStatePlace() = default;
    // Empty when the entry is missing or cannot be read.
    virtual QString Read(const QString &entry) = 0;
    virtual void Write(const QString &entry, const QString &value) = 0;
    // The entry of a column whose variable was deleted.
    virtual void Clear(const QString &entry) = 0;
};

// Reading and writing the "Field%d" and "Sorting" entries.
class CColumnState
{
public:
    static QString FieldEntry(int fieldId);
    static QString SortEntry();

    // Applies the saved entries to the records. Values that do not parse or
    // make no sense (letters, widths out of range, positions repeated or past
    // the columns) leave the records as the host made them.
    // `restoreOrder` false keeps the display order of the host. The sort
    // column is found by the field id saved with it ("index,direction,field");
    // a field no longer there leaves the list unsorted.
    static void Load(CColumnStatePlace &place, int topic, bool restoreOrder,
                     QList<ObjectListColumn> &columns, int &sortColumn, bool &ascending);

    // One shown column: its record, display position and current width.
    struct Shown {
        int record = 0;
        int position = 0;
        int width = 0;
    };
    static void Save(CColumnStatePlace &place, const QList<ObjectListColumn> &columns,
                     const QList<Shown> &shown, int sortColumn, bool ascending);
};

// The colour rules of the cells (COLORREF values).
struct ObjectListColors {
    COLORREF row = 0xE8E8E8;
    COLORREF sorted = 0xE8E8E8;
    COLORREF grid = 0xFFFFFF;
    COLORREF focus = 0x00F0F0;
    COLORREF noFocus = 0x84F0F0;

    // Unselected rows alternate by row, selected rows by display column.
    COLORREF CellBackground(bool selected, bool hasFocus, bool sortColumn, int row,
                            int displayPosition) const;
    // The background outside the rows and of an empty list.
    COLORREF Background() const { return LightenColorHalf(row); }
};
