// An end of the program from outside (a signal, the end of the session) is
// delivered by whatever processes events: the event loop, or a paint pump in
// the middle of a command. It runs from the event loop only, after the
// command and the pump have ended, so that their work and their windows are
// whole when it starts.

#include "platform/display_loss.h"
#include "platform/sql_database.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QStringList>

#include <memory>

namespace
{
// Asks to end as the program's end does, and notes where it ended up running.
struct CEnd {
    QObject context;
    QStringList ran;
    QString where = QStringLiteral("event loop");

    void Ask()
    {
        if (!EndMustWait(&context, [this] { Ask(); }))
            ran << where;
    }
};

void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}
} // namespace

TEST(EndWaitsTest, AnEndRunsOnceFromTheEventLoopAfterTheCommandAndThePump)
{
    // Asked for in a command, and delivered by a pump of that command.
    for (const bool byPump : {false, true}) {
        SCOPED_TRACE(byPump ? "delivered by the command's pump" : "asked for in the command");
        CEnd end;
        {
            CCommandScope command;
            end.where = QStringLiteral("command");
            if (byPump) {
                QMetaObject::invokeMethod(&end.context, [&end] { end.Ask(); }, Qt::QueuedConnection);
                PumpPaintEvents();
                PumpPaintEvents(); // a second pump of the same command delivers nothing
            } else {
                end.Ask();
            }
            EXPECT_TRUE(end.ran.isEmpty());
            end.where = QStringLiteral("command's end");
        }
        EXPECT_TRUE(end.ran.isEmpty()) << "not from inside the code that held the command";
        end.where = QStringLiteral("event loop");
        Settle();
        EXPECT_EQ(end.ran, QStringList{QStringLiteral("event loop")});
    }
}

TEST(EndWaitsTest, AnEndDeliveredByAPumpOutsideCommandsWaitsForThePumpsCaller)
{
    // A tool window's own command pumps before it saves a picture: the end
    // comes after the save, not in the middle of it.
    CEnd end;
    QMetaObject::invokeMethod(&end.context, [&end] { end.Ask(); }, Qt::QueuedConnection);
    end.where = QStringLiteral("pump");
    PumpPaintEvents();
    end.where = QStringLiteral("after the pump");
    EXPECT_TRUE(end.ran.isEmpty());
    end.where = QStringLiteral("event loop");
    Settle();
    EXPECT_EQ(end.ran, QStringList{QStringLiteral("event loop")});

    // Outside both it runs at once; one whose context went meanwhile, never.
    end.ran.clear();
    end.Ask();
    EXPECT_EQ(end.ran.size(), 1);
    auto gone = std::make_unique<CEnd>();
    bool ran = false;
    {
        CCommandScope command;
        EndMustWait(&gone->context, [&ran] { ran = true; });
        gone.reset();
    }
    Settle();
    EXPECT_FALSE(ran);
}
