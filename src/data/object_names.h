#pragma once

#include <QString>

// Names of project objects live in 63-character text fields.
inline constexpr int OBJECT_NAME_MAX = 63;

// The name cut to what its field holds.
QString CutObjectName(const QString &name);

// A new object's default name: its caption (a UI string), a blank and the
// object's key ("%s %d"), cut to the field.
QString DefaultObjectName(const QString &caption, int key);

// The name of a copy or of a renamed duplicate: "%s (%d)", cut to the field.
QString NumberedObjectName(const QString &name, int number);
