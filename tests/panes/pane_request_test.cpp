#include "data/pane_records.h"
#include "data/pane_registry.h"
#include "panes/pane_wnd.h"
#include "ui/notify_owner.h"
#include "ui/pane_request_owner.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace {

// Stands in for the main frame: answers drop requests and remembers what came.
class FakeFrame : public QWidget, public CPaneRequestReceiver
{
public:
    bool OnPaneRequest(PaneRequest &request) override
    {
        received = &request;
        from = request.from;
        idFrom = request.idFrom;
        code = request.code;
        if (auto *drop = dynamic_cast<DropRequest *>(&request)) {
            draggedTopic = drop->draggedTopic;
            drop->effect = DROPEFFECT_MOVE;
            drop->answered = true;
        }
        return true;
    }
    PaneRequest *received = nullptr;
    QObject *from = nullptr;
    int idFrom = 0;
    int code = 0;
    int draggedTopic = 0;
};

class HostPane : public CPaneWnd
{
public:
    using CPaneWnd::CPaneWnd;
    void OnObjectsAdded(int, const QList<int> &, int, int) override {}
    void Reload() override {}
    bool OnObjectInserted(int, int, int, int, int, bool) override { return false; }
    void OnObjectRemoved(int, int) override {}
    void OnObjectChanged(int, int) override {}
};

DropRequest MakeDrop(QWidget *sender)
{
    DropRequest drop;
    drop.SetSender(sender, 1032);
    drop.mode = 0;
    drop.draggedTopic = 15;
    drop.targetTopic = 8;
    drop.targetId = 4;
    return drop;
}

TEST(PaneRequestOwner, ChildRequestReachesTheFrameThroughItsHostUnchanged)
{
    FakeFrame frame;
    auto *host = new HostPane(&frame);
    // The child sits in a plain container inside the pane, as controls do.
    auto *container = new QWidget(host);
    auto *layout = new QVBoxLayout(container);
    auto *child = new QWidget;
    layout->addWidget(child);
    ASSERT_EQ(GetPaneRequestOwner(child), container);

    DropRequest drop = MakeDrop(child);
    EXPECT_TRUE(SendPaneRequest(child, drop));
    EXPECT_EQ(frame.received, &drop);
    EXPECT_EQ(frame.from, child);
    EXPECT_EQ(frame.idFrom, 1032);
    EXPECT_EQ(frame.code, NTF_DROP_OBJECTS);
    EXPECT_EQ(frame.draggedTopic, 15);
    EXPECT_EQ(drop.Effect(), DROPEFFECT_MOVE);

    // The pane's own request goes the same way.
    ObjectInfoRequest info;
    info.SetSender(host, 7);
    EXPECT_TRUE(host->SendNotify(info));
    EXPECT_EQ(frame.received, &info);
    EXPECT_EQ(frame.code, NTF_GET_OBJECT_INFO);
}

TEST(PaneRequestOwner, OwnerWindowComesBeforeTheParentAndNoOwnerSendsNothing)
{
    FakeFrame parentFrame, ownerFrame;
    auto *pane = new HostPane(&parentFrame);
    {
        auto owner = std::make_unique<FakeFrame>();
        pane->SetNotifyOwner(owner.get());
        DropRequest drop = MakeDrop(pane);
        EXPECT_TRUE(pane->SendNotify(drop));
        EXPECT_EQ(owner->received, &drop);
        EXPECT_EQ(parentFrame.received, nullptr);
    }
    // Once the owner is gone, the parent answers again.
    DropRequest drop = MakeDrop(pane);
    EXPECT_TRUE(pane->SendNotify(drop));
    EXPECT_EQ(parentFrame.received, &drop);

    // A window with neither owner nor parent sends nothing; the record keeps
    // its initial values.
    HostPane lonely;
    DropRequest unanswered = MakeDrop(&lonely);
    EXPECT_FALSE(lonely.SendNotify(unanswered));
    EXPECT_FALSE(unanswered.answered);
    EXPECT_EQ(unanswered.Effect(), 0);

    // Owners set in a circle do not make a request run forever.
    QWidget x, y;
    SetPaneRequestOwner(&x, &y);
    SetPaneRequestOwner(&y, &x);
    DropRequest circular = MakeDrop(&x);
    EXPECT_FALSE(SendPaneRequest(&x, circular));
}

// Takes both kinds of messages, as the main frame does.
class BothReceiver : public QWidget, public CPaneRequestReceiver, public CNotifyReceiver
{
public:
    bool OnPaneRequest(PaneRequest &) override
    {
        ++requests;
        return true;
    }
    void OnNotify(int, NotifyHeader *header) override { codes.append(header->code); }
    int requests = 0;
    QList<int> codes;
};

TEST(PaneRequestOwner, ControlNotificationsTakeTheSameWayAsRequests)
{
    BothReceiver parentFrame;
    auto *pane = new HostPane(&parentFrame);
    auto *control = new QWidget(pane);
    {
        BothReceiver owner;
        pane->SetNotifyOwner(&owner);
        // The pane hosts the control and takes no notifications itself: both
        // messages go on to the pane's owner, not to its parent.
        EXPECT_TRUE(SendNotify(control, 7, NM_DBLCLK));
        DropRequest drop = MakeDrop(control);
        EXPECT_TRUE(SendPaneRequest(control, drop));
        EXPECT_EQ(owner.codes, QList<int>{NM_DBLCLK});
        EXPECT_EQ(owner.requests, 1);
        EXPECT_TRUE(parentFrame.codes.isEmpty());
        EXPECT_EQ(parentFrame.requests, 0);
    }
    // With the owner gone, or cleared, the parent takes both again.
    EXPECT_TRUE(SendNotify(control, 7, NM_DBLCLK));
    QWidget other;
    pane->SetNotifyOwner(&other);
    pane->SetNotifyOwner(nullptr);
    DropRequest drop = MakeDrop(control);
    EXPECT_TRUE(SendPaneRequest(control, drop));
    EXPECT_EQ(parentFrame.codes, QList<int>{NM_DBLCLK});
    EXPECT_EQ(parentFrame.requests, 1);

    // Nobody on the way: nothing is delivered.
    QWidget lonely;
    EXPECT_FALSE(SendNotify(&lonely, 0, NM_DBLCLK));
}

TEST(PaneWnd, DestroyingARegisteredPaneLeavesTheRegistry)
{
    CPaneRegistry registry;
    auto first = std::make_unique<HostPane>();
    HostPane second;
    registry.Register(first.get());
    registry.Register(&second);
    first.reset();
    EXPECT_EQ(registry.GetCount(), 1);
    EXPECT_EQ(registry.GetAt(0), &second);

    // An unregistered pane's destruction touches no registry.
    auto loose = std::make_unique<HostPane>();
    loose.reset();
    EXPECT_EQ(registry.GetCount(), 1);
}

} // namespace
