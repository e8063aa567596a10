#pragma once

#include <QByteArray>
#include <QString>

#include "data/data_buffer.h"
#include "platform/ole_date.h"

// One stored model of the graphical modeler (a row of sys_Models). The Data
// block is the modeler's own format; storage keeps it as it is.
struct ModelRecord {
    ModelRecord();

    // A model about to be made: the name of its kind (any other kind: the
    // default model name), dated now, by the author; no comment or data.
    void InitNew(const QString &author, int kind);

    // The name a new model of the kind gets; kinds 1 to 6 have names of their
    // own, in the interface's language.
    static QString NameOfKind(int kind);

    int m_id = 0; // 0: not stored yet
    QString m_name;
    OleDateTime m_date;
    QString m_author;
    QByteArray m_comment; // carried unchanged; the modeler never shows it
    CDataBuffer m_data;
};
