/*
 * Applies saved column state to the host's records, writes it back and picks cell background
 * colours. A column's entry reads "visible,position,width,option", and the sorting has an entry of
 * its own. Load checks the values one by one and keeps those that pass, but accepts the positions
 * only as a set. Entries are named by field id, so a record may change its index between Save and
 * Load.
 */
#include "ui/object_list_columns.h"

#include "data/field_def.h"
#include "data/topic_ids.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace
{

// The codings list shows the field right after the first column unless the
// user placed it elsewhere.
constexpr int CODINGS_SECOND_FIELD = 14;

// The empty result lets callers tell text that is no number from a saved 0.
std::optional<int> ParseInt(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

bool IsFlag(const std::optional<int> &value)
{
    return value && (*value == 0 || *value == 1);
}

} // namespace

bool ObjectListColumn::IsImage() const
{
    return (flags & FIELD_STATE_FIRST) != 0;
}

QString CColumnState::FieldEntry(int fieldId)
{
    return QStringLiteral("Field%1").arg(fieldId);
}

QString CColumnState::SortEntry()
{
    return QStringLiteral("Sorting");
}

void CColumnState::Load(CColumnStatePlace &place, int topic, bool restoreOrder,
                        QList<ObjectListColumn> &columns, int &sortColumn, bool &ascending)
{
    const int count = int(columns.size());
    std::vector<std::optional<int>> positions(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        ObjectListColumn &column = columns[i];
        const QString value = place.Read(FieldEntry(column.fieldId));
        if (value.isEmpty()) {
            // This sets the order directly, so it holds even when restoreOrder is false.
            if (topic == TOPIC_CODINGS && column.fieldId == CODINGS_SECOND_FIELD)
                column.order = 0;
            continue;
        }
        const QStringList parts = value.split(QLatin1Char(','));
        // A short entry such as "1,3" gives nothing for the missing parts, and the record keeps
        // its values there.
        auto part = [&](int k) {
            return k < parts.size() ? ParseInt(parts[k]) : std::nullopt;
        };
        const std::optional<int> visible = part(0);
        const std::optional<int> position = part(1);
        const std::optional<int> width = part(2);
        const std::optional<int> option = part(3);
        if (IsFlag(visible))
            column.visible = *visible == 1;
        // With 5 columns, 0 to 4 are kept, while 5 becomes the -1 mark. A part that does not parse
        // sets neither.
        if (position && *position >= 0 && *position < count)
            positions[size_t(i)] = position;
        else if (position)
            positions[size_t(i)] = -1; // marks the whole saved order as broken
        if (width && *width >= 0 && *width <= OBJECT_LIST_MAX_WIDTH)
            column.width = *width;
        if (IsFlag(option))
            column.option = *option == 1;
    }

    if (restoreOrder) {
        // Hidden columns are saved at position 0; the shown ones must each
        // have a place of their own, or the saved order is not used at all.
        bool sound = true;
        // Shown columns at 0, 2 and 2 fail at the second 2, and then no saved position is applied.
        // Visibility has already been restored above, so the saved one counts.
        QSet<int> taken;
        for (int i = 0; i < count && sound; ++i) {
            if (!positions[size_t(i)] || !columns[i].visible)
                continue;
            const int position = *positions[size_t(i)];
            sound = position >= 0 && !taken.contains(position);
            taken.insert(position);
        }
        for (int i = 0; i < count && sound; ++i) {
            if (positions[size_t(i)] && *positions[size_t(i)] >= 0)
                columns[i].order = *positions[size_t(i)];
        }
    }

    sortColumn = -1;
    ascending = true;
    // A missing entry splits into one empty part, which does not parse, so the list stays
    // unsorted.
    const QStringList sorting = place.Read(SortEntry()).split(QLatin1Char(','));
    std::optional<int> column = ParseInt(sorting.value(0));
    const std::optional<int> direction = sorting.size() > 1 ? ParseInt(sorting[1]) : std::nullopt;
    // The column is named by its field: the records are made anew from the
    // fields of the day, so a variable deleted or added since moves the
    // others. A state written before the field was kept has the index only.
    if (sorting.size() > 2) {
        // For "4,0,17" field 17 decides: if it is record 6 today, 6 replaces the 4.
        const std::optional<int> field = ParseInt(sorting[2]);
        const auto named = std::find_if(columns.cbegin(), columns.cend(), [&](const auto &c) {
            return field && c.fieldId == *field;
        });
        column = named == columns.cend() ? std::nullopt
                                         : std::optional<int>(int(named - columns.cbegin()));
    }
    if (column && *column >= 0 && *column < count && columns[*column].visible) {
        sortColumn = *column;
        // Only a saved 0 means descending; a missing or unreadable direction gives ascending.
        ascending = !(direction && *direction == 0);
    }
}

void CColumnState::Save(CColumnStatePlace &place, const QList<ObjectListColumn> &columns,
                        const QList<Shown> &shown, int sortColumn, bool ascending)
{
    QSet<int> written;
    for (const Shown &s : shown) {
        if (s.record < 0 || s.record >= columns.size())
            continue;
        const ObjectListColumn &column = columns[s.record];
        place.Write(FieldEntry(column.fieldId), QStringLiteral("1,%1,%2,%3")
                                                    .arg(s.position)
                                                    .arg(s.width)
                                                    .arg(column.option ? 1 : 0));
        // Remembered so that the loop below does not overwrite this entry with a hidden one.
        written.insert(s.record);
    }
    for (int i = 0; i < columns.size(); ++i) {
        if (written.contains(i))
            continue;
        // A hidden column keeps its width and option for the day it is shown again.
        const ObjectListColumn &column = columns[i];
        if (column.deleted)
            place.Clear(FieldEntry(column.fieldId));
        else
            place.Write(FieldEntry(column.fieldId),
                        QStringLiteral("0,0,%1,%2").arg(column.width).arg(column.option ? 1 : 0));
    }
    // The record index stays first, for the programs that read only it.
    QString sorting = QStringLiteral("%1,%2").arg(sortColumn).arg(ascending ? 1 : 0);
    // An unsorted list has no field to name; its -1 makes Load leave it unsorted.
    if (sortColumn >= 0 && sortColumn < columns.size())
        sorting += QStringLiteral(",%1").arg(columns[sortColumn].fieldId);
    place.Write(SortEntry(), sorting);
}

COLORREF ObjectListColors::CellBackground(bool selected, bool hasFocus, bool sortColumn, int row,
                                          int displayPosition) const
{
    COLORREF base;
    int stripe;
    if (selected) {
        base = hasFocus ? focus : noFocus;
        stripe = displayPosition;
    } else {
        base = sortColumn ? sorted : this->row;
        stripe = row;
    }
    // Unselected row 3 gives 3 % 2 = 1 and the lighter colour; once selected, its cell at display
    // position 0 gets the full one.
    return stripe % 2 == 0 ? base : LightenColorHalf(base);
}
