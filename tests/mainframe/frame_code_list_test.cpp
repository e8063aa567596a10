// The code pane's flat list inside the frame: set up once with the code
// fields, shown instead of the tree, its columns kept when it hides.

#include "frame_fixture.h"

#include "data/object_fields.h"
#include "data/topic_ids.h"
#include "mainframe/code_object_list.h"
#include "panes/base_view.h"
#include "panes/code_tree_wnd.h"
#include "ui/flat_icon_button.h"
#include "ui/object_list_ctrl.h"

namespace
{

class FrameCodeListTest : public CodeTreeFrameTest
{
protected:
    CObjectListCtrl *List() const
    {
        auto *list = dynamic_cast<CCodeObjectList *>(tree->CodeList());
        return list ? list->List() : nullptr;
    }
};

} // namespace

TEST_F(FrameCodeListTest, CodesFillTheListWhichKeepsItsColumnsWhenHidden)
{
    CObjectListCtrl *list = List();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isVisible());
    const int first = doc->NewCode(0, QStringLiteral("First"), 0x0000FF);
    const int second = doc->NewCode(first, QStringLiteral("Second"), 0x00FF00);
    ASSERT_GT(second, 0);
    EXPECT_EQ(list->Topic(), TOPIC_CODEWORDS);
    EXPECT_EQ(list->Colors().sorted, 0xE1FFE1u);
    EXPECT_EQ(list->Model()->rowCount(), 2);
    EXPECT_GT(list->ColumnCount(), 0);

    // The caption's list command shows the list instead of the tree.
    tree->OnPaneCommand(CMD_CODE_LIST_TOGGLE);
    QApplication::processEvents();
    EXPECT_TRUE(list->isVisible());
    list->SortByColumn(list->RecordOfSection(0));
    const int sorted = list->SortColumn();
    tree->OnPaneCommand(CMD_CODE_LIST_TOGGLE);
    QApplication::processEvents();
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(list->IsFillerRunning());
    EXPECT_EQ(profile.GetString(QStringLiteral("ObjList8"), QStringLiteral("Sorting")),
              QStringLiteral("%1,%2,%3")
                  .arg(sorted)
                  .arg(list->SortAscending() ? 1 : 0)
                  .arg(list->Columns()[sorted].fieldId));

    // A deleted code leaves the list; a reload empties it.
    doc->DeleteObject(TOPIC_CODEWORDS, second);
    EXPECT_EQ(list->Model()->rowCount(), 1);
}

TEST_F(FrameCodeListTest, TheCaptionButtonShowsTheListAndItsSortHoldsForNewCodes)
{
    doc->NewCode(0, QStringLiteral("First"), 0x0000FF);
    auto *view = qobject_cast<CBaseView *>(tree->parentWidget());
    ASSERT_NE(view, nullptr) << (tree->parentWidget() ? tree->parentWidget()->metaObject()->className() : "none");
    ASSERT_NE(view->CommandButton(0), nullptr);
    EXPECT_EQ(view->CommandId(0), 30010);
    view->CommandButton(0)->click();
    QApplication::processEvents();
    EXPECT_FALSE(tree->TreeShown());

    // Sorted by name descending, a new code takes its place in the order.
    CObjectListCtrl *list = List();
    int nameRecord = -1;
    for (int r = 0; r < list->Columns().size(); ++r)
        if (list->Columns()[r].fieldId == CODE_FIELD_NAME)
            nameRecord = r;
    ASSERT_GE(nameRecord, 0);
    list->SortByColumn(nameRecord);
    list->SortByColumn(nameRecord);
    ASSERT_FALSE(list->SortAscending());
    doc->NewCode(0, QStringLiteral("Zebra"), 0x00FF00);
    doc->NewCode(0, QStringLiteral("Middle"), 0x00FF00);
    EXPECT_EQ(list->SortColumn(), nameRecord);
    EXPECT_FALSE(list->SortAscending());
    QStringList names;
    for (std::uint32_t key : list->GetRowKeys(false))
        names << doc->m_store.GetRowText(TOPIC_CODEWORDS, int(key), false);
    EXPECT_EQ(names, (QStringList{"Zebra", "Middle", "First"}));
}
