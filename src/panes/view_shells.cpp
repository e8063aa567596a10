/*
 * Each of the four view constructors hands its base class a pane command id, a caption icon and a
 * caption title, choosing between two panes by g_treeLeft. Nothing here updates a caption
 * afterwards, so the flag must have its final value before the first view is made. The rest pairs
 * class names with factory functions, so that a view can be found by name and created without
 * naming its type.
 */
#include "panes/view_shells.h"

#include "platform/ui_strings.h"

#include <cstring>

bool g_treeLeft = true;

// Icons of the caption image list: 0 document system, 1 code system,
// 2 document browser, 3 retrieved segments. Which view shows which pane
// follows g_treeLeft.

CWhiteView::CWhiteView(QWidget *parent) : CBaseView(parent)
{
    m_paneCommandId = PANE_WHITE_VIEW;
    m_captionIcon = g_treeLeft ? 2 : 0;
    m_captionTitle = g_treeLeft ? UiString(57349) : UiString(57347);
}

// Takes the same icon and string pairs as CWhiteView in the opposite order, so the two never show
// the same caption; change both together. CBlackView and CGreenView mirror each other likewise.
CBlauView::CBlauView(QWidget *parent) : CBaseView(parent)
{
    m_paneCommandId = PANE_BLAU_VIEW;
    m_captionIcon = g_treeLeft ? 0 : 2;
    m_captionTitle = g_treeLeft ? UiString(57347) : UiString(57349);
}

CBlackView::CBlackView(QWidget *parent) : CBaseView(parent)
{
    m_paneCommandId = PANE_BLACK_VIEW;
    m_captionIcon = g_treeLeft ? 3 : 1;
    m_captionTitle = g_treeLeft ? UiString(5735) : UiString(57348);
}

CGreenView::CGreenView(QWidget *parent) : CBaseView(parent)
{
    m_paneCommandId = PANE_GREEN_VIEW;
    m_captionIcon = g_treeLeft ? 1 : 3;
    m_captionTitle = g_treeLeft ? UiString(57348) : UiString(5735);
}

namespace
{

// The view is made without a parent, so the caller must give it one or delete it.
template <typename View> QWidget *CreateView()
{
    return new View();
}

const CViewClass WHITE_CLASS{"CWhiteView", &CreateView<CWhiteView>};
const CViewClass BLAU_CLASS{"CBlauView", &CreateView<CBlauView>};
const CViewClass BLACK_CLASS{"CBlackView", &CreateView<CBlackView>};
const CViewClass GREEN_CLASS{"CGreenView", &CreateView<CGreenView>};

} // namespace

const CViewClass &CWhiteView::RuntimeClass()
{
    return WHITE_CLASS;
}

const CViewClass &CBlauView::RuntimeClass()
{
    return BLAU_CLASS;
}

const CViewClass &CBlackView::RuntimeClass()
{
    return BLACK_CLASS;
}

const CViewClass &CGreenView::RuntimeClass()
{
    return GREEN_CLASS;
}

const CViewClass *FindViewClass(const char *className)
{
    if (!className)
        return nullptr;
    // Whole names are compared, case included.
    for (const CViewClass *cls : {&WHITE_CLASS, &BLAU_CLASS, &BLACK_CLASS, &GREEN_CLASS}) {
        if (std::strcmp(cls->className, className) == 0)
            return cls;
    }
    return nullptr;
}
