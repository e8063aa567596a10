// What both system trees do alike with an open rename: the editor never
// outlives the row it names, and scrolling ends it where it stands.

#include "data/pane_records.h"
#include "data/topic_ids.h"
#include "panes/code_tree_wnd.h"
#include "panes/document_tree_wnd.h"
#include "ui/redit4list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMap>
#include <QScrollBar>
#include <QTreeWidgetItem>

#include <functional>
#include <memory>

namespace
{

// Answers every object of every kind by a made-up name; records name writes.
class NameFrame : public QWidget, public CPaneRequestReceiver
{
public:
    QList<QPair<int, QString>> nameWrites; // id, name

    bool OnPaneRequest(PaneRequest &request) override
    {
        auto *info = dynamic_cast<ObjectInfoRequest *>(&request);
        if (!info)
            return false;
        info->answered = true;
        if (!info->read) {
            if (info->bits & OIR_NAME)
                nameWrites.append({info->id, info->name});
            return true;
        }
        info->name += QStringLiteral("object %1").arg(info->id);
        info->state = 1; // open
        info->icon = 4;  // a text's icon: rows under the first root are texts
        return true;
    }
};

// One pane of either tree with a list of objects under its first root.
struct TreeCase {
    const char *name;
    std::function<CObjectTreeWnd *(QWidget *)> make;
    int topic, parentTopic, kind;
};

const TreeCase kCases[] = {
    {"documents", [](QWidget *p) -> CObjectTreeWnd * { return new CDocumentTreeWnd(p); },
     TOPIC_TEXTS, TOPIC_TEXTGROUPS, DTK_TEXT},
    {"codes", [](QWidget *p) -> CObjectTreeWnd * { return new CCodeTreeWnd(p); }, TOPIC_CODEWORDS,
     TOPIC_CODEWORDS, CTK_CODE},
};

class ObjectTreeRename : public ::testing::TestWithParam<TreeCase>
{
protected:
    NameFrame frame;
    CObjectTreeWnd *pane = nullptr;

    void SetUp() override
    {
        frame.resize(400, 300);
        pane = GetParam().make(&frame);
        pane->SetNotifyOwner(&frame);
        pane->resize(380, 200);
        frame.show();
        pane->Reload();
        QList<int> ids;
        for (int id = 1; id <= 60; ++id)
            ids.append(id);
        pane->OnObjectsAdded(GetParam().topic, ids, GetParam().parentTopic, 0);
    }
    void TearDown() override
    {
        CREdit4List::DestroyActive();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bool Rename(int id)
    {
        return pane->StartRename(pane->FindItem(GetParam().kind, id)) &&
               CREdit4List::Active() != nullptr;
    }
};

TEST_P(ObjectTreeRename, ReloadAndRemovalCloseTheEditorWithoutWriting)
{
    ASSERT_TRUE(Rename(3));
    pane->Reload();
    EXPECT_EQ(CREdit4List::Active(), nullptr);

    pane->OnObjectsAdded(GetParam().topic, {3, 4}, GetParam().parentTopic, 0);
    ASSERT_TRUE(Rename(4));
    pane->OnObjectRemoved(GetParam().topic, 4);
    EXPECT_EQ(CREdit4List::Active(), nullptr);
    EXPECT_TRUE(frame.nameWrites.isEmpty());
    // The rows left draw their names again.
    EXPECT_NE(pane->FindItem(GetParam().kind, 3), nullptr);
}

TEST_P(ObjectTreeRename, ScrollingEndsTheRenameAndKeepsTheName)
{
    ASSERT_TRUE(Rename(1));
    QScrollBar *bar = pane->TreeCtrl()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    EXPECT_EQ(CREdit4List::Active(), nullptr);
    ASSERT_EQ(frame.nameWrites.size(), 1);
    EXPECT_EQ(frame.nameWrites[0].first, 1);
    EXPECT_EQ(frame.nameWrites[0].second, QStringLiteral("object 1"));
}

INSTANTIATE_TEST_SUITE_P(BothTrees, ObjectTreeRename, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
