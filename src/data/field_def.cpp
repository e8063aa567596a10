/*
 * Turns the cells of a row copy into text and back, and puts them in order, switching on the
 * field's type. A field definition fixes the cell's size from its type; a bound cell adds the
 * pointer to the bytes, and text input, value text and comparisons go through typed accessors that
 * copy those bytes. A text cell holds only a handle, so the definition's text table has to be set
 * before a text can be stored or read. Date texts are read through one small cache per thread,
 * which assignment, normalizing and comparing share.
 */
#include "data/field_def.h"

#include <clocale>
#include <cstring>

#include "data/text_table.h"
#include "platform/locale_text.h"
#include "platform/ui_strings.h"

namespace
{

// Date and time of a date cell as text: the date, and the time (hours and
// minutes) unless it is empty.
QString DateCellText(const OleDateTime &value)
{
    if (!value.IsValid())
        return QString();
    const QDateTime dateTime = DateTimeFromOleDate(value.m_date);
    const QString date = LocaleDateText(dateTime);
    // A day that gives no text drops the time as well, so a time never stands alone.
    if (date.isEmpty())
        return QString();
    const QString time = LocaleTimeText(dateTime);
    return time.isEmpty() ? date : date + QLatin1Char(' ') + time;
}

// The OLE date a text names. Conditions compare one text with every row's
// cell, so the last text read is kept.
bool DateOfText(const QString &text, double *date)
{
    // These four change together and belong to one thread, so no lock is needed. Text and locale
    // name form the key; the flag and the date are the answer kept for them.
    thread_local QString lastText;
    thread_local bool lastRead = false;
    thread_local double lastDate = 0.0;
    thread_local QByteArray lastLocale;
    // The reading depends on the locale's forms as well.
    const char *locale = std::setlocale(LC_TIME, nullptr);
    // The comparison below needs a string, so a missing locale name counts as an empty one.
    if (locale == nullptr)
        locale = "";
    // An empty text reads as no date, which the first state already says.
    if (text != lastText || std::strcmp(locale, lastLocale.constData()) != 0) {
        QDateTime dateTime;
        lastRead = ReadDateText(text, &dateTime);
        // A failed reading is kept too, so a condition with an unreadable text is parsed once and
        // not per row. The caller then receives 0.0, a valid number, and must go by the return
        // value.
        lastDate = lastRead ? OleDateFromDateTime(dateTime) : 0.0;
        lastText = text;
        lastLocale = locale;
    }
    *date = lastDate;
    return lastRead;
}

// Uses only "less than", and gives -1, 0 or 1. A NaN is neither less nor greater, so it comes out
// as 0 against any number.
template <typename T> int Order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

// The size comes from the type, so the two cannot disagree. The offset stays 0 and the text table
// null; until a table is set, a text cell of this field stays empty.
FieldDef::FieldDef(int id, const QString &name, const QString &source, int type, int state,
                   int parentTopic)
    : m_id(id), m_type(type), m_state(state), m_parentTopic(parentTopic),
      m_name(name.left(FIELD_NAME_CHARS)), m_source(source.left(FIELD_NAME_CHARS)), m_offset(0),
      m_size(CellSizeOfType(type))
{
}

void FieldDef::Init()
{
    *this = FieldDef();
}

// The sizes must match what the typed accessors of FieldCell copy: a larger copy would run into
// the next cell. A type without a cell, or an unknown one, gives 0, which MakeZeroValue takes as
// "no cell".
int FieldDef::CellSizeOfType(int type)
{
    switch (type) {
    case FIELD_TYPE_INT:
    case FIELD_TYPE_BOOL:
        return 4;
    case FIELD_TYPE_TEXT:
    case FIELD_TYPE_LONGTEXT:
        return int(sizeof(CTextTable::Handle));
    case FIELD_TYPE_DOUBLE:
        return 8;
    case FIELD_TYPE_DATE:
        return OLE_DATE_CELL_SIZE;
    case FIELD_TYPE_BLOB:
        // The cell holds the pointer itself, so its size follows the platform: 8 bytes on a 64-bit
        // one.
        return int(sizeof(QByteArray *));
    default:
        return 0;
    }
}

int FieldDef::TextCharsOfType(int type)
{
    return type == FIELD_TYPE_TEXT       ? FIELD_TEXT_CHARS
           : type == FIELD_TYPE_LONGTEXT ? FIELD_LONGTEXT_CHARS
                                         : 0;
}

// Zero bytes read back as the number 0, as handle 0 (an empty text) or as a null blob pointer, so
// a fresh cell can be read and set at once.
bool FieldDef::MakeZeroValue(QByteArray &bytes) const
{
    if (m_size <= 0)
        return false;
    bytes = QByteArray(m_size, '\0');
    return true;
}

QString FieldDef::NormalizeText(const QString &text) const
{
    switch (m_type) {
    case FIELD_TYPE_INT:
        return FormatIntText(ParseLeadingInt(text));
    case FIELD_TYPE_TEXT:
        return text.left(FIELD_TEXT_CHARS + 1);
    case FIELD_TYPE_LONGTEXT:
        return text.left(FIELD_LONGTEXT_CHARS + 1);
    case FIELD_TYPE_DOUBLE:
        return FormatDoubleFixed(ParseLeadingDouble(text));
    case FIELD_TYPE_DATE: {
        OleDateTime value;
        if (!DateOfText(text, &value.m_date))
            return QString();
        // Written back in the locale's form, so two spellings that read as the same date and time
        // give the same text.
        return DateCellText(value);
    }
    case FIELD_TYPE_BOOL:
        return ParseLeadingInt(text) != 0 ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return QString();
    }
}

void FieldCell::Init()
{
    // The base version assigns only the FieldDef part, so the cell pointer has to be cleared
    // separately.
    FieldDef::Init();
    m_cell = nullptr;
}

// False means the cell is unchanged: it is unbound, its type takes no text, or a date text was
// refused. Numbers are not refused.
bool FieldCell::SetFromText(const QString &text)
{
    if (m_cell == nullptr)
        return false;
    switch (m_type) {
    case FIELD_TYPE_INT:
        SetInt(ParseLeadingInt(text));
        return true;
    case FIELD_TYPE_TEXT:
    case FIELD_TYPE_LONGTEXT:
        SetText(text);
        return true;
    case FIELD_TYPE_DOUBLE: {
        double value = 0;
        // The user's number form is tried first; only a text it does not accept falls back to its
        // leading number.
        SetDouble(ParseUserNumber(text, &value) ? value : ParseLeadingDouble(text));
        return true;
    }
    case FIELD_TYPE_DATE: {
        // An empty text clears the date to its zero value; a text that no
        // form reads (a typo) is refused and the date kept.
        OleDateTime value;
        if (!text.trimmed().isEmpty() && !DateOfText(text, &value.m_date))
            return false;
        SetDate(value);
        return true;
    }
    case FIELD_TYPE_BOOL:
        SetInt(text.isEmpty() || ParseLeadingInt(text) == 0 ? 0 : 1);
        return true;
    default:
        return false;
    }
}

QString FieldCell::GetValueText() const
{
    if (m_cell == nullptr)
        return QString();
    switch (m_type) {
    case FIELD_TYPE_INT:
        return FormatIntText(GetInt());
    case FIELD_TYPE_TEXT:
    case FIELD_TYPE_LONGTEXT:
        return GetText();
    case FIELD_TYPE_DOUBLE:
        return FormatUserNumber(GetDouble());
    case FIELD_TYPE_DATE:
        return DateCellText(GetDate());
    case FIELD_TYPE_BOOL:
        // False is an empty text here, while NormalizeText writes "0"; CompareText reads both as
        // false.
        return GetInt() != 0 ? QStringLiteral("1") : QString();
    default:
        return QString();
    }
}

void FieldCell::FormatValue(QString *buffer) const
{
    if (buffer == nullptr || m_cell == nullptr)
        return;
    *buffer = GetValueText();
}

// 0 means equal but also "not comparable": different types, an unbound cell, an invalid date or a
// type without an order.
int FieldCell::Compare(const FieldCell &other) const
{
    if (m_type != other.m_type || m_cell == nullptr || other.m_cell == nullptr)
        return 0;
    switch (m_type) {
    case FIELD_TYPE_INT:
        return Order(GetInt(), other.GetInt());
    case FIELD_TYPE_TEXT:
    case FIELD_TYPE_LONGTEXT: {
        const QString a = GetText();
        const QString b = other.GetText();
        // Reached only when exactly one is empty: "" against "x" gives 1. A caller that negates
        // the result gets the empty ones first.
        if (a.isEmpty() != b.isEmpty())
            return a.isEmpty() ? 1 : -1; // empty texts sort last
        return CollateNoCase(a, b);
    }
    case FIELD_TYPE_DOUBLE:
        return Order(GetDouble(), other.GetDouble());
    case FIELD_TYPE_DATE: {
        const OleDateTime a = GetDate();
        const OleDateTime b = other.GetDate();
        if (!a.IsValid() || !b.IsValid())
            return 0;
        // Before 30 December 1899 the raw OLE numbers run backwards within a day: -1.25 is 6:00
        // and -1.75 is 18:00 of the same day, yet -1.75 is the smaller. Hence the conversion
        // before ordering.
        return Order(OleDateToLinear(a.m_date), OleDateToLinear(b.m_date));
    }
    case FIELD_TYPE_BOOL:
        // Compared as truth values: cells holding 1 and 5 are equal, and false comes before true.
        return Order(GetInt() != 0, other.GetInt() != 0);
    default:
        return 0;
    }
}

// The sign is that of the cell against the text: a cell of 5 with "7" gives -1.
int FieldCell::CompareText(const QString &text) const
{
    if (m_cell == nullptr)
        return 0;
    switch (m_type) {
    case FIELD_TYPE_INT:
        return Order(GetInt(), ParseLeadingInt(text));
    case FIELD_TYPE_TEXT:
    case FIELD_TYPE_LONGTEXT:
        // Empty texts have no special place here, unlike in Compare, which puts them last.
        return CollateNoCase(GetText(), text);
    case FIELD_TYPE_DOUBLE:
        return Order(GetDouble(), ParseLeadingDouble(text));
    case FIELD_TYPE_DATE: {
        const OleDateTime value = GetDate();
        double other = 0.0;
        if (!value.IsValid() || !DateOfText(text, &other))
            return 0;
        return Order(OleDateToLinear(value.m_date), OleDateToLinear(other));
    }
    case FIELD_TYPE_BOOL: {
        // The text reads as a boolean the way NormalizeText writes one: its
        // leading number, so "0", empty and "no" are all false.
        const bool set = GetInt() != 0;
        const bool other = ParseLeadingInt(text) != 0;
        return Order(int(set), int(other));
    }
    default:
        return 0;
    }
}

bool FieldCell::ComparesWithText(const QString &text) const
{
    if (m_cell == nullptr)
        return false;
    if (m_type != FIELD_TYPE_DATE)
        return true;
    double other = 0.0;
    // Reads the text through the same cache as CompareText, so asking here first does not cost a
    // second parse.
    return GetDate().IsValid() && DateOfText(text, &other);
}

int FieldCell::GetInt() const
{
    int value = 0;
    // Copied as bytes, so the cell needs no alignment within the row. The type test keeps a wrong
    // call from reading past a smaller cell or taking other data for a number.
    if (m_cell && (m_type == FIELD_TYPE_INT || m_type == FIELD_TYPE_BOOL))
        std::memcpy(&value, m_cell, sizeof value);
    return value;
}

void FieldCell::SetInt(int value)
{
    // A wrong type or an unbound cell is passed over silently; the caller gets no sign of it.
    if (m_cell && (m_type == FIELD_TYPE_INT || m_type == FIELD_TYPE_BOOL))
        std::memcpy(m_cell, &value, sizeof value);
}

double FieldCell::GetDouble() const
{
    double value = 0.0;
    if (m_cell && m_type == FIELD_TYPE_DOUBLE)
        std::memcpy(&value, m_cell, sizeof value);
    return value;
}

void FieldCell::SetDouble(double value)
{
    if (m_cell && m_type == FIELD_TYPE_DOUBLE)
        std::memcpy(m_cell, &value, sizeof value);
}

OleDateTime FieldCell::GetDate() const
{
    if (m_cell && m_type == FIELD_TYPE_DATE)
        return ReadOleDateCell(m_cell);
    return OleDateTime();
}

void FieldCell::SetDate(const OleDateTime &value)
{
    if (m_cell && m_type == FIELD_TYPE_DATE)
        WriteOleDateCell(m_cell, value);
}

quint32 FieldCell::GetTextHandle() const
{
    CTextTable::Handle handle = 0;
    if (m_cell && (m_type == FIELD_TYPE_TEXT || m_type == FIELD_TYPE_LONGTEXT))
        std::memcpy(&handle, m_cell, sizeof handle);
    return handle;
}

QString FieldCell::GetText() const
{
    const CTextTable::Handle handle = GetTextHandle();
    return handle != 0 && m_texts ? m_texts->Text(handle) : QString();
}

void FieldCell::SetText(const QString &text)
{
    SetTextUnits(reinterpret_cast<const char16_t *>(text.utf16()), int(text.size()));
}

void FieldCell::SetTextUnits(const char16_t *units, int length)
{
    const int room = TextCharsOfType(m_type);
    if (m_cell == nullptr || room == 0)
        return;
    // For example, 70 units in a 63-unit cell leave 63, or 62 when the last one kept is the first
    // half of a pair.
    int count = qMin(length, room);
    // Never half a surrogate pair.
    if (count > 0 && count < length && QChar::isHighSurrogate(units[count - 1]))
        --count;
    for (int i = 0; i < count; ++i) {
        if (units[i] == 0) {
            count = i;
            break;
        }
    }
    // The handle is written even when it is 0, so an empty text, a negative length or a missing
    // table clears the cell. The former handle is just overwritten; its text is not released here.
    const CTextTable::Handle handle = m_texts && count > 0 ? m_texts->Add(units, size_t(count)) : 0;
    std::memcpy(m_cell, &handle, sizeof handle);
}

void FieldCell::SetTextLatin1(const char *chars, int length)
{
    const int room = TextCharsOfType(m_type);
    if (m_cell == nullptr || room == 0)
        return;
    int count = qMin(length, room);
    // The search covers only the part that fits. No surrogate test is needed, since a Latin-1
    // character is one unit.
    const void *zero = count > 0 ? std::memchr(chars, 0, size_t(count)) : nullptr;
    if (zero)
        count = int(static_cast<const char *>(zero) - chars);
    const CTextTable::Handle handle =
        m_texts && count > 0 ? m_texts->AddLatin1(chars, size_t(count)) : 0;
    std::memcpy(m_cell, &handle, sizeof handle);
}

QByteArray *FieldCell::GetBlob() const
{
    QByteArray *bytes = nullptr;
    if (m_cell && m_type == FIELD_TYPE_BLOB)
        std::memcpy(&bytes, m_cell, sizeof bytes);
    return bytes;
}

void FieldCell::SetBlob(QByteArray *bytes)
{
    // Ownership passes even when the cell cannot take the array, so it is deleted here and the
    // caller must not use it afterwards.
    if (m_cell == nullptr || m_type != FIELD_TYPE_BLOB) {
        delete bytes;
        return;
    }
    // The cell must already hold null or an owned array, since its content is deleted. Setting the
    // same array again must not delete it, or the cell would point to freed memory; null empties
    // the cell.
    QByteArray *old = GetBlob();
    if (old != bytes)
        delete old;
    std::memcpy(m_cell, &bytes, sizeof bytes);
}

void GetFieldTypeList(QList<int> &types, QStringList &names)
{
    // The order here is the menu order. A type added here also needs a case in GetFieldTypeName,
    // or its entry has an empty name. Both lists grow in step, without being cleared first.
    for (int type :
         {FIELD_TYPE_TEXT, FIELD_TYPE_INT, FIELD_TYPE_DOUBLE, FIELD_TYPE_DATE, FIELD_TYPE_BOOL}) {
        types.append(type);
        names.append(GetFieldTypeName(type));
    }
}

QString GetFieldTypeName(int type)
{
    switch (type) {
    case FIELD_TYPE_TEXT:
        return UiString(57726);
    case FIELD_TYPE_INT:
        return UiString(57727);
    case FIELD_TYPE_DOUBLE:
        return UiString(57728);
    case FIELD_TYPE_DATE:
        return UiString(57729);
    case FIELD_TYPE_BOOL:
        return UiString(57733);
    default:
        return QString();
    }
}
