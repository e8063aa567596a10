#pragma once

#include <QByteArray>
#include <QString>

// One value of a database column or statement parameter. The database keeps
// Long and Yes/No columns as integers, Double and Date/Time (OLE dates) as
// reals, Text and Memo as text and Long Binary as blobs.
class CSqlValue
{
public:
    enum Kind { Null, Integer, Real, Text, Blob };

    CSqlValue() = default;
    static CSqlValue FromInt(qint64 value);
    static CSqlValue FromDouble(double value);
    static CSqlValue FromText(const QString &value);
    static CSqlValue FromBlob(const QByteArray &value);

    Kind GetKind() const { return m_kind; }
    bool IsNull() const { return m_kind == Null; }

    // Conversions as the database applies them: a null or non-numeric value
    // reads as 0, a number as its decimal text.
    qint64 ToInt() const;
    double ToDouble() const;
    QString ToText() const;
    QByteArray ToBlob() const;

    bool operator==(const CSqlValue &other) const;

private:
    Kind m_kind = Null;
    qint64 m_int = 0;
    double m_double = 0.0;
    QString m_text;
    QByteArray m_blob;
};
