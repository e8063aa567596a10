#pragma once

#include "support/child_program.h"

#include <QThread>

// Runs the child part `part` (TEST_CHILD_PART) with `args` as another
// program and kills it hard `settleMicros` after it said "ready" (its sign
// that it is in the middle of writing; the part is meant to write until it
// is killed). True when it said so and died by the kill.
inline bool KillWriterMidway(const char *part, const QStringList &args, unsigned long settleMicros)
{
    CChildProgram writer(part, args);
    if (writer.NextLine() != "ready")
        return false;
    QThread::usleep(settleMicros);
    return writer.Kill();
}
