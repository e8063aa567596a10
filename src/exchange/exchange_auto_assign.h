#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

// Proposes a project text for each text of an exchange file by name.
// Sources are taken in their order; each one receives the last candidate
// whose name equals its own without regard to case, and every candidate of
// that name is used up, so no later source of that name is offered one of
// them. Names are compared as they are, without trimming. Sources without a
// match have no entry.
QHash<int, int> AutoAssignTexts(const QList<QPair<int, QString>> &sources,
                                const QList<QPair<int, QString>> &candidates);
