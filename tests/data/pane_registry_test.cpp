#include "data/frame_hooks.h"
#include "data/pane_observer.h"
#include "data/pane_registry.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <set>
#include <utility>

namespace {

// Records every call as "name:operation topic,id" into a shared log.
class FakePane : public CPaneObserver
{
public:
    FakePane(QString name, QStringList *log) : m_name(std::move(name)), m_log(log) {}

    std::set<std::pair<int, int>> shows;
    bool acceptOpen = false;
    bool acceptRename = false;
    // Takes a run of many objects in one call (otherwise the default's
    // single calls).
    bool many = false;
    // Tells moves from changes (otherwise a move comes as a change).
    bool moves = false;
    // Runs once, inside the next call this pane receives.
    std::function<void()> onNextCall;

    bool ShowsObject(int topic, int id) override { return shows.count({topic, id}) > 0; }
    void OnObjectsAdded(int topic, const QList<int> &ids, int parentTopic, int parentId) override
    {
        Log(QStringLiteral("added %1,%2 n=%3 under %4,%5")
                .arg(topic)
                .arg(ids.value(0))
                .arg(ids.size())
                .arg(parentTopic)
                .arg(parentId));
    }
    void Reload() override { Log(QStringLiteral("reload")); }
    bool OnObjectInserted(int topic, int id, int position, int parentTopic, int parentId,
                          bool select) override
    {
        Log(QStringLiteral("inserted %1,%2 at %3 under %4,%5 sel=%6")
                .arg(topic)
                .arg(id)
                .arg(position)
                .arg(parentTopic)
                .arg(parentId)
                .arg(select));
        return true;
    }
    bool BeginLabelEdit(int topic, int id) override
    {
        Log(QStringLiteral("rename %1,%2").arg(topic).arg(id));
        return acceptRename;
    }
    void OnObjectRemoved(int topic, int id) override
    {
        Log(QStringLiteral("removed %1,%2").arg(topic).arg(id));
    }
    void OnObjectChanged(int topic, int id) override
    {
        Log(QStringLiteral("changed %1,%2").arg(topic).arg(id));
    }
    void OnObjectsRemoved(int topic, const QList<int> &ids) override
    {
        if (!many)
            return CPaneObserver::OnObjectsRemoved(topic, ids);
        Log(QStringLiteral("removed %1,[%2]").arg(topic).arg(Ids(ids)));
    }
    void OnObjectsChanged(int topic, const QList<int> &ids) override
    {
        if (!many)
            return CPaneObserver::OnObjectsChanged(topic, ids);
        Log(QStringLiteral("changed %1,[%2]").arg(topic).arg(Ids(ids)));
    }
    void OnObjectsMoved(int topic, const QList<int> &ids) override
    {
        if (!moves)
            return CPaneObserver::OnObjectsMoved(topic, ids);
        Log(QStringLiteral("moved %1,[%2]").arg(topic).arg(Ids(ids)));
    }
    void RefreshObject(int topic, int id) override
    {
        Log(QStringLiteral("refresh %1,%2").arg(topic).arg(id));
    }
    bool OpenObject(int topic, int id) override
    {
        Log(QStringLiteral("open %1,%2").arg(topic).arg(id));
        return acceptOpen;
    }
    void SelectObject(int topic, int id) override
    {
        Log(QStringLiteral("select %1,%2").arg(topic).arg(id));
    }
    void KeepView() override { Log(QStringLiteral("keep view")); }
    void GiveBackView() override { Log(QStringLiteral("give back view")); }

private:
    static QString Ids(const QList<int> &ids)
    {
        QStringList parts;
        for (int id : ids)
            parts << QString::number(id);
        return parts.join(QLatin1Char(' '));
    }
    void Log(const QString &what)
    {
        m_log->append(m_name + QLatin1Char(':') + what);
        if (onNextCall)
            std::exchange(onNextCall, nullptr)();
    }

    QString m_name;
    QStringList *m_log;
};

class FakeFrame : public CFrameHooks
{
public:
    explicit FakeFrame(QStringList *log) : m_log(log) {}
    void OnObjectChanged(int topic, int id) override
    {
        m_log->append(QStringLiteral("frame:changed %1,%2").arg(topic).arg(id));
    }
    void OnObjectRemoved(int topic, int id) override
    {
        m_log->append(QStringLiteral("frame:removed %1,%2").arg(topic).arg(id));
    }
    void ClearCodeList() override { m_log->append(QStringLiteral("frame:clear codes")); }
    void ApplyUiFont() override { m_log->append(QStringLiteral("frame:font")); }
    void UpdateGeoLinkMarkers() override {}
    bool SetMainWindowTitle(const QString &) override { return true; }

private:
    QStringList *m_log;
};

class PaneRegistryTest : public ::testing::Test
{
protected:
    // a shows the code-system root and code 8,5; b shows everything asked
    // below; c shows nothing.
    void SetUp() override
    {
        a = std::make_unique<FakePane>(QStringLiteral("a"), &log);
        b = std::make_unique<FakePane>(QStringLiteral("b"), &log);
        c = std::make_unique<FakePane>(QStringLiteral("c"), &log);
        a->shows = {{7, 0}, {8, 5}};
        b->shows = {{7, 0}, {8, 5}, {2, 3}, {1, 0}};
        for (FakePane *pane : {a.get(), b.get(), c.get()})
            ASSERT_TRUE(registry.Register(pane));
    }

    QStringList log;
    CPaneRegistry registry;
    std::unique_ptr<FakePane> a, b, c;
};

TEST_F(PaneRegistryTest, RegistersOnceInOrderAndUnregistersOnlyMembers)
{
    EXPECT_FALSE(registry.Register(nullptr));
    EXPECT_TRUE(registry.Register(b.get())); // again: still one entry
    ASSERT_EQ(registry.GetCount(), 3);
    EXPECT_EQ(registry.FindPane(a.get()), 0);
    EXPECT_EQ(registry.FindPane(b.get()), 1);
    EXPECT_EQ(registry.FindPane(c.get()), 2);
    EXPECT_EQ(b->m_pRegistry, &registry);

    FakePane stranger(QStringLiteral("x"), &log);
    EXPECT_FALSE(registry.Unregister(&stranger));
    EXPECT_FALSE(registry.Unregister(nullptr));
    EXPECT_EQ(registry.GetCount(), 3);

    EXPECT_TRUE(registry.Unregister(b.get()));
    EXPECT_EQ(b->m_pRegistry, nullptr);
    EXPECT_EQ(registry.FindPane(c.get()), 1); // the gap is closed
    EXPECT_FALSE(registry.Unregister(b.get()));

    // Destroying a registered window takes it out of the list.
    c.reset();
    EXPECT_EQ(registry.GetCount(), 1);
    EXPECT_EQ(registry.GetAt(0), a.get());
}

TEST_F(PaneRegistryTest, EachBroadcastReachesTheRightWindowsAndFrameHooks)
{
    FakeFrame frame(&log);
    registry.SetFrame(&frame);
    struct Case
    {
        const char *name;
        std::function<void()> call;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"reset", [&] { registry.ResetAll(); },
         {"a:reload", "b:reload", "c:reload", "frame:clear codes"}},
        {"added goes to windows showing the parent",
         [&] { registry.NotifyObjectsAdded(8, {4, 9}, 7, 0); },
         {"a:added 8,4 n=2 under 7,0", "b:added 8,4 n=2 under 7,0"}},
        {"inserted goes to windows showing the parent",
         [&] { registry.NotifyObjectInserted(5, 11, -1, 2, 3, true); },
         {"b:inserted 5,11 at -1 under 2,3 sel=1"}},
        {"removed goes to all, then the frame",
         [&] { registry.NotifyObjectRemoved(8, 5); },
         {"a:removed 8,5", "b:removed 8,5", "c:removed 8,5", "frame:removed 8,5"}},
        {"changed goes to all, then the frame",
         [&] { registry.NotifyObjectChanged(10, 2); },
         {"a:changed 10,2", "b:changed 10,2", "c:changed 10,2", "frame:changed 10,2"}},
        {"refresh goes to windows showing the object",
         [&] { registry.RefreshObject(1, 0); }, {"b:refresh 1,0"}},
        {"select goes to all", [&] { registry.SelectObject(5, 7); },
         {"a:select 5,7", "b:select 5,7", "c:select 5,7"}},
        {"fonts go to the frame", [&] { registry.RefreshFonts(); }, {"frame:font"}},
    };
    for (const Case &test : cases) {
        log.clear();
        test.call();
        EXPECT_EQ(log, test.expected) << test.name;
    }

    // Without a frame the windows are still told and no hook is called.
    registry.SetFrame(nullptr);
    log.clear();
    registry.NotifyObjectRemoved(8, 5);
    registry.NotifyObjectChanged(8, 5);
    registry.ResetAll();
    registry.RefreshFonts();
    EXPECT_FALSE(log.join(QLatin1Char('|')).contains(QLatin1String("frame")));
    EXPECT_EQ(log.size(), 9);
}

TEST_F(PaneRegistryTest, OpenAndRenameStopAtTheFirstWindowThatAccepts)
{
    FakePane d(QStringLiteral("d"), &log);
    registry.Register(&d);

    // a and b decline, c accepts: d is never asked.
    c->acceptOpen = true;
    d.acceptOpen = true;
    EXPECT_TRUE(registry.OpenObject(5, 42));
    EXPECT_EQ(log, QStringList({"a:open 5,42", "b:open 5,42", "c:open 5,42"}));

    log.clear();
    c->acceptOpen = d.acceptOpen = false;
    EXPECT_FALSE(registry.OpenObject(5, 42));
    EXPECT_EQ(log.size(), 4);

    // Renaming asks only windows that show the object: a shows (8,5) but
    // declines, b accepts; c would accept but does not show it.
    log.clear();
    c->acceptRename = true;
    b->acceptRename = true;
    EXPECT_TRUE(registry.BeginLabelEdit(8, 5));
    EXPECT_EQ(log, QStringList({"a:rename 8,5", "b:rename 8,5"}));

    log.clear();
    EXPECT_FALSE(registry.BeginLabelEdit(4, 1)); // nobody shows it
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(PaneRegistryTest, BroadcastReachesEveryoneWhenWindowsLeaveDuringIt)
{
    struct Case
    {
        const char *name;
        std::function<void()> duringB; // what b does when it is told
        QStringList expected;
    };
    const QList<Case> cases = {
        {"b leaves", [&] { registry.Unregister(b.get()); },
         {"a:changed 1,1", "b:changed 1,1", "c:changed 1,1"}},
        {"b takes out a window before it", [&] { registry.Unregister(a.get()); },
         {"a:changed 1,1", "b:changed 1,1", "c:changed 1,1"}},
        {"b takes out the window after it", [&] { registry.Unregister(c.get()); },
         {"a:changed 1,1", "b:changed 1,1"}},
        {"b is destroyed", [&] { b.reset(); }, {"a:changed 1,1", "b:changed 1,1", "c:changed 1,1"}},
    };
    for (const Case &test : cases) {
        SetUp();
        log.clear();
        b->onNextCall = test.duringB;
        registry.NotifyObjectChanged(1, 1);
        EXPECT_EQ(log, test.expected) << test.name;
    }
}

TEST_F(PaneRegistryTest, NestedBroadcastsKeepTheirPlaces)
{
    // While b is told of a change it removes itself and starts another
    // broadcast, as a window reacting to a change may do.
    FakePane late(QStringLiteral("late"), &log);
    b->onNextCall = [&] {
        registry.Unregister(b.get());
        registry.Register(&late);
        registry.SelectObject(2, 2);
    };
    registry.NotifyObjectChanged(1, 1);
    EXPECT_EQ(log, QStringList({"a:changed 1,1", "b:changed 1,1", "a:select 2,2",
                                "c:select 2,2", "late:select 2,2", "c:changed 1,1",
                                "late:changed 1,1"}));
}

TEST_F(PaneRegistryTest, BatchTellsRemovalsAsRunsAndEachChangeOnceAtItsEnd)
{
    FakeFrame frame(&log);
    registry.SetFrame(&frame);
    a->many = b->many = true; // c keeps the single calls
    registry.BeginBatch();
    registry.NotifyObjectChanged(8, 5);
    registry.NotifyObjectRemoved(10, 1);
    registry.NotifyObjectChanged(10, 3); // removed below: never told
    registry.NotifyObjectChanged(5, 2);
    registry.NotifyObjectRemoved(10, 3);
    registry.NotifyObjectChanged(8, 5); // told once
    registry.NotifyObjectChanged(8, 6);
    registry.NotifyObjectRemoved(11, 4);
    registry.BeginBatch(); // nested: the outer end counts
    registry.NotifyObjectRemoved(10, 7);
    registry.EndBatch();
    EXPECT_TRUE(log.isEmpty());
    registry.EndBatch();
    EXPECT_EQ(log, QStringList({"a:removed 10,[1 3]", "b:removed 10,[1 3]", "c:removed 10,1",
                                "c:removed 10,3", "frame:removed 10,1", "frame:removed 10,3",
                                "a:removed 11,4", "b:removed 11,4", "c:removed 11,4",
                                "frame:removed 11,4", "a:removed 10,7", "b:removed 10,7",
                                "c:removed 10,7", "frame:removed 10,7",
                                "a:changed 8,[5 6]", "b:changed 8,[5 6]", "c:changed 8,5",
                                "c:changed 8,6", "frame:changed 8,5", "frame:changed 8,6",
                                "a:changed 5,2", "b:changed 5,2", "c:changed 5,2",
                                "frame:changed 5,2"}));
    EXPECT_FALSE(registry.InBatch());

    // Nothing is left over for the next batch.
    log.clear();
    registry.BeginBatch();
    registry.EndBatch();
    EXPECT_TRUE(log.isEmpty());
}

// A move is told as a move to the windows that tell it from a change, and as
// a change to the others and the frame; within a batch an object changed and
// moved is told once, as moved, and one removed afterwards not at all.
TEST_F(PaneRegistryTest, MovesAreToldOnceAsMovesAndAsChangesToTheRest)
{
    FakeFrame frame(&log);
    registry.SetFrame(&frame);
    a->moves = true;
    b->many = true;
    registry.NotifyObjectsMoved(5, {2, 3});
    EXPECT_EQ(log, QStringList({"a:moved 5,[2 3]", "b:changed 5,[2 3]", "c:changed 5,2",
                                "c:changed 5,3", "frame:changed 5,2", "frame:changed 5,3"}));

    log.clear();
    registry.BeginBatch();
    registry.NotifyObjectChanged(5, 2);
    registry.NotifyObjectsMoved(5, {2, 4});
    registry.NotifyObjectsMoved(10, {7, 8});
    registry.NotifyObjectChanged(5, 6);
    registry.NotifyObjectRemoved(10, 8);
    registry.NotifyObjectsMoved(5, {});
    registry.EndBatch();
    EXPECT_EQ(log, QStringList({"a:removed 10,8", "b:removed 10,8", "c:removed 10,8",
                                "frame:removed 10,8", "a:moved 5,[2 4]", "b:changed 5,[2 4]",
                                "c:changed 5,2", "c:changed 5,4", "frame:changed 5,2",
                                "frame:changed 5,4", "a:moved 10,[7]", "b:changed 10,[7]",
                                "c:changed 10,7", "frame:changed 10,7", "a:changed 5,6",
                                "b:changed 5,6", "c:changed 5,6", "frame:changed 5,6"}));
}

TEST_F(PaneRegistryTest, OtherBroadcastsOfABatchComeAfterItsRemovals)
{
    struct Case
    {
        const char *name;
        std::function<void()> call;
        QStringList expected; // after the removal of 2,3 and a change of 8,5
    };
    const QStringList removal = {"a:removed 2,3", "b:removed 2,3", "c:removed 2,3"};
    const QList<Case> cases = {
        {"insertion under the removed object",
         [&] { registry.NotifyObjectInserted(5, 11, -1, 2, 3, true); },
         removal + QStringList{"b:inserted 5,11 at -1 under 2,3 sel=1"}},
        {"the removed object inserted again (moved)",
         [&] { registry.NotifyObjectInserted(2, 3, -1, 1, 0, false); },
         removal + QStringList{"b:inserted 2,3 at -1 under 1,0 sel=0"}},
        {"insertion elsewhere goes beside the removal",
         [&] { registry.NotifyObjectInserted(5, 11, -1, 1, 0, false); },
         {"b:inserted 5,11 at -1 under 1,0 sel=0"}},
        {"fill", [&] { registry.NotifyObjectsAdded(8, {4}, 7, 0); },
         removal + QStringList{"a:added 8,4 n=1 under 7,0", "b:added 8,4 n=1 under 7,0"}},
        {"clearing a list", [&] { registry.NotifyObjectRemoved(10, 0); },
         removal + QStringList{"a:removed 10,0", "b:removed 10,0", "c:removed 10,0"}},
        {"reset", [&] { registry.ResetAll(); },
         removal + QStringList{"a:reload", "b:reload", "c:reload"}},
        {"selection", [&] { registry.SelectObject(5, 7); },
         removal + QStringList{"a:select 5,7", "b:select 5,7", "c:select 5,7"}},
    };
    for (const Case &test : cases) {
        log.clear();
        QStringList during;
        {
            CPaneBatchScope batch(registry);
            registry.NotifyObjectRemoved(2, 3);
            registry.NotifyObjectChanged(8, 5);
            test.call();
            during = log;
            log.clear();
        }
        EXPECT_EQ(during, test.expected) << test.name;
        // What is left goes at the end: the removal (unless told), then the change.
        QStringList after = during.startsWith(removal.first()) ? QStringList() : removal;
        after << "a:changed 8,5" << "b:changed 8,5" << "c:changed 8,5";
        EXPECT_EQ(log, after) << test.name;
    }
}

TEST_F(PaneRegistryTest, WhatAWindowChangesWhileABatchIsToldIsToldToo)
{
    // While a is told of the removals it changes another object and removes
    // one more; after the batch both still reach every window.
    a->many = true;
    a->onNextCall = [&] {
        registry.NotifyObjectChanged(8, 9);
        registry.NotifyObjectRemoved(10, 8);
    };
    {
        CPaneBatchScope batch(registry);
        registry.NotifyObjectRemoved(10, 1);
        registry.NotifyObjectRemoved(10, 2);
    }
    EXPECT_EQ(log, QStringList({"a:removed 10,[1 2]", "a:changed 8,9", "b:changed 8,9",
                                "c:changed 8,9", "a:removed 10,8", "b:removed 10,8",
                                "c:removed 10,8", "b:removed 10,1", "b:removed 10,2",
                                "c:removed 10,1", "c:removed 10,2"}));
}

// A bulk write the file refused loads memory again inside its batch: the
// windows note their view before any of the batch's removals is told, and
// after the refill they hear only of the objects the batch removed or added
// that did not come back. The quick-code list keeps its codes.
TEST_F(PaneRegistryTest, AReloadInsideABatchTellsOnlyWhatDidNotComeBack)
{
    FakeFrame frame(&log);
    registry.SetFrame(&frame);
    registry.BeginBatch();
    registry.NotifyObjectRemoved(8, 5);   // back after the reload
    registry.NotifyObjectRemoved(10, 40); // gone for good
    registry.NotifyObjectInserted(10, 41, 0, 1, 0, false);
    EXPECT_EQ(log, QStringList{QStringLiteral("b:inserted 10,41 at 0 under 1,0 sel=0")});
    log.clear();
    registry.ReloadAll([&] { log << QStringLiteral("refill"); },
                       [](int topic, int id) { return topic == 8 && id == 5; });
    registry.EndBatch();
    EXPECT_EQ(log, (QStringList{"a:keep view", "b:keep view", "c:keep view", "a:reload", "b:reload",
                                "c:reload", "refill", "a:removed 10,40", "a:removed 10,41",
                                "b:removed 10,40", "b:removed 10,41", "c:removed 10,40",
                                "c:removed 10,41", "frame:removed 10,40", "frame:removed 10,41",
                                "a:give back view", "b:give back view", "c:give back view"}));

    // The additions of a batch that ended are no business of a later reload.
    registry.BeginBatch();
    registry.NotifyObjectInserted(10, 42, 0, 1, 0, false);
    registry.EndBatch();
    log.clear();
    registry.ReloadAll(nullptr, [](int, int) { return false; });
    EXPECT_FALSE(log.join(u'|').contains(QStringLiteral("removed")))
        << log.join(u'|').toStdString();
    registry.SetFrame(nullptr);
}

TEST(PaneRegistryLifetime, WindowsOutlivingTheRegistryForgetIt)
{
    QStringList log;
    FakePane pane(QStringLiteral("p"), &log);
    {
        CPaneRegistry registry;
        registry.Register(&pane);
    }
    EXPECT_EQ(pane.m_pRegistry, nullptr); // its destructor must not reach back

    // A window moved to another registry leaves the first.
    CPaneRegistry first, second;
    first.Register(&pane);
    second.Register(&pane);
    EXPECT_EQ(first.GetCount(), 0);
    EXPECT_EQ(second.FindPane(&pane), 0);
}

} // namespace
