#pragma once

#include <QByteArray>
#include <QString>

#include "platform/ole_date.h"

// One stored model of the graphical modeler (a row of sys_Models). The Data
// block is the modeler's own format; storage keeps it as it is.
struct ModelRecord {
    int m_id = 0; // 0: not stored yet
    QString m_name;
    OleDateTime m_date;
    QString m_author;
    QByteArray m_comment;
    QByteArray m_data;
};
