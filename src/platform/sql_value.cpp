/*
 * Builds values tagged with a kind and converts them between integer, real, text and blob. Each
 * factory fills the one member that belongs to its kind and leaves the others at their defaults,
 * so the conversions and the comparison switch on the kind before they read a member. A conversion
 * reports no failure: what cannot be read in the wanted form comes back as 0 or empty.
 */
#include "platform/sql_value.h"

#include <cmath>
#include <limits>

CSqlValue CSqlValue::FromInt(qint64 value)
{
    CSqlValue v;
    v.m_kind = Integer;
    v.m_int = value;
    return v;
}

CSqlValue CSqlValue::FromDouble(double value)
{
    CSqlValue v;
    v.m_kind = Real;
    v.m_double = value;
    return v;
}

CSqlValue CSqlValue::FromText(const QString &value)
{
    CSqlValue v;
    v.m_kind = Text;
    v.m_text = value;
    return v;
}

CSqlValue CSqlValue::FromBlob(const QByteArray &value)
{
    CSqlValue v;
    v.m_kind = Blob;
    v.m_blob = value;
    return v;
}

qint64 CSqlValue::ToInt() const
{
    switch (m_kind) {
    case Integer:
        return m_int;
    case Real: {
        // As the database reads a real as an integer: cut toward zero, held
        // to the integer range at its ends, and 0 for what is no number. A
        // file from elsewhere may hold any real in an integer column.
        constexpr double limit = 9223372036854775808.0; // 2^63
        if (std::isnan(m_double))
            return 0;
        // 2^63 itself does not fit a qint64, so equality is caught here, while -2^63 fits and is
        // left to the cast. Casting a real outside the range would be undefined.
        if (m_double >= limit)
            return std::numeric_limits<qint64>::max();
        if (m_double < -limit)
            return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(m_double);
    }
    // The whole trimmed text must be an integer: " 12 " gives 12, but "12.5" and "12abc" give 0,
    // as does a number beyond 64 bits.
    case Text:
        return m_text.trimmed().toLongLong();
    default:
        return 0;
    }
}

double CSqlValue::ToDouble() const
{
    switch (m_kind) {
    case Integer:
        return static_cast<double>(m_int);
    case Real:
        return m_double;
    case Text:
        return m_text.trimmed().toDouble();
    default:
        return 0.0;
    }
}

QString CSqlValue::ToText() const
{
    switch (m_kind) {
    case Integer:
        return QString::number(m_int);
    // 17 significant digits bring the same double back when the text is read again; 0.1 shows as
    // 0.10000000000000001.
    case Real:
        return QString::number(m_double, 'g', 17);
    case Text:
        return m_text;
    case Blob:
        return QString::fromUtf8(m_blob);
    default:
        return QString();
    }
}

QByteArray CSqlValue::ToBlob() const
{
    switch (m_kind) {
    case Blob:
        return m_blob;
    case Text:
        return m_text.toUtf8();
    case Null:
        return QByteArray();
    // Numbers go through their text, so the integer 42 becomes the two bytes "42".
    default:
        return ToText().toUtf8();
    }
}

// Nothing is converted before comparing: the integer 1 and the real 1.0 differ. Two nulls are
// equal, unlike in SQL, and a NaN is not equal even to itself.
bool CSqlValue::operator==(const CSqlValue &other) const
{
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Integer:
        return m_int == other.m_int;
    case Real:
        return m_double == other.m_double;
    case Text:
        return m_text == other.m_text;
    case Blob:
        return m_blob == other.m_blob;
    default:
        return true;
    }
}
