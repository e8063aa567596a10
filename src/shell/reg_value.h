#pragma once

#include <QString>

class CProfile;

// One named setting that outlives the program run, read when the object is
// built and written back when it is destroyed. There is no system registry
// here: the values live in a profile, the key path naming the section and the
// value name the key.
class CRegDwordValue
{
public:
    // `path` is the key path and the value name joined by a backslash;
    // leading backslashes of the path and trailing ones of the key path are
    // dropped. A null profile reads the default and writes nothing.
    CRegDwordValue(const QString &path, quint32 defaultValue, bool alwaysRead, CProfile *root);
    ~CRegDwordValue();
    CRegDwordValue(const CRegDwordValue &) = delete;
    CRegDwordValue &operator=(const CRegDwordValue &) = delete;

    // Reads again when never read successfully or when always reading;
    // otherwise the stored value.
    quint32 Get();
    void Set(quint32 value) { m_value = value; }

    const QString &KeyPath() const { return m_keyPath; }
    const QString &ValueName() const { return m_valueName; }
    bool IsValid() const { return m_valid; }

private:
    quint32 Read();

    QString m_valueName;
    QString m_keyPath;
    quint32 m_value = 0;
    quint32 m_default = 0;
    CProfile *m_root = nullptr;
    bool m_valid = false;
    bool m_alwaysRead = false;
};

// The same for a text value.
class CRegStringValue
{
public:
    CRegStringValue(const QString &path, const QString &defaultValue, bool alwaysRead,
                    CProfile *root);
    ~CRegStringValue();
    CRegStringValue(const CRegStringValue &) = delete;
    CRegStringValue &operator=(const CRegStringValue &) = delete;

    QString Get();
    void Set(const QString &value) { m_value = value; }

    const QString &KeyPath() const { return m_keyPath; }
    const QString &ValueName() const { return m_valueName; }
    bool IsValid() const { return m_valid; }

private:
    QString Read();

    QString m_valueName;
    QString m_keyPath;
    QString m_value;
    QString m_default;
    CProfile *m_root = nullptr;
    bool m_valid = false;
    bool m_alwaysRead = false;
};

// Splits "key\path\value" into the key path and the value name.
void SplitRegistryPath(const QString &path, QString &keyPath, QString &valueName);
