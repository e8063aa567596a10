// The menu bar and tool bars across the top of the main window.

#include "ui/main_cool_bar.h"

#include "ui/command_table.h"
#include "ui/flat_tool_bar.h"
#include "ui/format_bar.h"
#include "ui/menu_bar.h"

#include <QSplitter>
#include <QVBoxLayout>

namespace
{
// Button 17 of the main tool bar is the gap before its last group.
constexpr int MAIN_BAR_GAP_POSITION = 17;
constexpr int MAIN_BAR_GAP_WIDTH = 21;
constexpr int STRIP_MAIN = 128;
constexpr int STRIP_QNT = 146;
constexpr int STRIP_CC = 148;
constexpr int STRIP_VISUAL = 149;
} // namespace

CMainCoolBar::CMainCoolBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CMainCoolBar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    m_pMenuBar = new CMenuBar(this);
    layout->addWidget(m_pMenuBar);
    m_pBands = new QSplitter(Qt::Horizontal, this);
    m_pBands->setChildrenCollapsible(false);
    m_pBands->setHandleWidth(5);
    // A dragged line gives the bands beside it their new widths.
    connect(m_pBands, &QSplitter::splitterMoved, this, [this] { StoreBandWidths(); });
    layout->addWidget(m_pBands);
}

CMainCoolBar::~CMainCoolBar() = default;

// Call it once, before the Show methods: they return false while their bar is null. `widths` must
// have four readable entries. A refused band ends the method early and leaves the bars after it
// null.
bool CMainCoolBar::Create(CCommandTable *commands, const int widths[4])
{
    m_pCommands = commands;
    m_pMainBar = new CFlatToolBar(this);
    m_pMainBar->setObjectName(QStringLiteral("MainToolBar"));
    m_pMainBar->LoadToolBar(STRIP_MAIN, commands);
    // The gap is given by button position, so the strip has to be loaded first.
    m_pMainBar->MakeGap(MAIN_BAR_GAP_POSITION, MAIN_BAR_GAP_WIDTH);
    m_pMainBar->m_nWidth = widths[0];
    if (!AddBand(m_pMainBar, widths[0], 1))
        return false;

    m_pFormatBar = new CFormatBar(this);
    m_pFormatBar->setObjectName(QStringLiteral("FormatBar"));
    m_pFormatBar->Create(commands);
    m_pFormatBar->m_nWidth = widths[1];
    if (!AddBand(m_pFormatBar, widths[1], 2))
        return false;

    // This bar gets no strip here; ShowQntBar loads it on demand with the command table kept in
    // m_pCommands.
    m_pQntBar = new CFlatToolBar(this);
    m_pQntBar->setObjectName(QStringLiteral("QntBar"));
    m_pQntBar->m_nWidth = widths[2];
    m_pQntBar->hide();
    m_pCCBar = new CFlatToolBar(this);
    m_pCCBar->setObjectName(QStringLiteral("CCBar"));
    m_pCCBar->LoadToolBar(STRIP_CC, commands);
    m_pCCBar->m_nWidth = widths[3];
    m_pCCBar->hide();
    m_pVisualBar = new CFlatToolBar(this);
    m_pVisualBar->setObjectName(QStringLiteral("VisualBar"));
    m_pVisualBar->LoadToolBar(STRIP_VISUAL, commands);
    m_pVisualBar->hide();

    m_pFormatBar->SetEditMode(false);
    return true;
}

// These indexes match the `widths` of Create, not the band indexes: the main tool bar is 0 here
// but starts as band 1, behind the menu bar.
CFlatToolBar *CMainCoolBar::GetToolBar(int index) const
{
    switch (index) {
    case 0:
        return m_pMainBar;
    case 1:
        return m_pFormatBar;
    case 2:
        return m_pQntBar;
    case 3:
        return m_pCCBar;
    default:
        return nullptr;
    }
}

int CMainCoolBar::GetBandCount() const
{
    return 1 + m_pBands->count();
}

QWidget *CMainCoolBar::GetBandChild(int index) const
{
    if (index == 0)
        return m_pMenuBar;
    if (index < 0 || index >= GetBandCount())
        return nullptr;
    return m_pBands->widget(index - 1);
}

// Gives 0 for the menu bar and -1 for a bar whose band is hidden, because DeleteBand takes such a
// bar out of the splitter.
int CMainCoolBar::BandIndexOf(const QWidget *child) const
{
    for (int i = 0; i < GetBandCount(); ++i)
        if (GetBandChild(i) == child)
            return i;
    return -1;
}

// A child that already has a band is refused, so showing a visible bar again returns false and
// moves nothing.
bool CMainCoolBar::AddBand(QWidget *child, int bandWidth, int index)
{
    if (!child || child == m_pMenuBar || BandIndexOf(child) >= 0)
        return false;
    // The count includes the menu bar, so count - 1 is the splitter's end position. With two bands
    // in row 2 the count is 3: index 1 becomes position 0, while 3 and -1 both become 2 and
    // append.
    const int count = GetBandCount();
    // Band 0 is the menu bar's row; the others stand in row 2.
    const int at = index < 1 || index > count ? count - 1 : index - 1;
    // The field must be set before ApplyBandWidths, which takes the widths from there.
    if (auto *bar = qobject_cast<CFlatToolBar *>(child); bar && bandWidth > 0)
        bar->m_nWidth = bandWidth;
    m_pBands->insertWidget(at, child);
    child->show();
    ApplyBandWidths();
    return true;
}

bool CMainCoolBar::DeleteBand(int index)
{
    // Band 0 is ruled out here, so the menu bar cannot be removed.
    QWidget *child = index >= 1 ? GetBandChild(index) : nullptr;
    if (!child)
        return false;
    child->hide();
    // The new parent takes the bar out of the splitter, which lowers the band count, yet keeps the
    // window alive for a later AddBand.
    child->setParent(this);
    ApplyBandWidths();
    return true;
}

void CMainCoolBar::ApplyBandWidths()
{
    QList<int> sizes;
    for (int i = 0; i < m_pBands->count(); ++i) {
        auto *bar = qobject_cast<CFlatToolBar *>(m_pBands->widget(i));
        int width = bar ? bar->m_nWidth : 0;
        // A field of 0 or less means no stored width, and the bar's size hint stands in.
        if (width <= 0)
            width = m_pBands->widget(i)->sizeHint().width();
        sizes.append(width);
    }
    // The last band takes what is left of the row (its stretch below).
    m_pBands->setSizes(sizes);
    // All factors are set anew, since adding or removing a band can change which one is last.
    for (int i = 0; i < m_pBands->count(); ++i)
        m_pBands->setStretchFactor(i, i == m_pBands->count() - 1 ? 1 : 0);
}

// A size of 0 is not stored: ApplyBandWidths would read it as no width and the former one would be
// lost.
void CMainCoolBar::StoreBandWidths()
{
    const QList<int> sizes = m_pBands->sizes();
    for (int i = 0; i < m_pBands->count() && i < sizes.size(); ++i)
        if (auto *bar = qobject_cast<CFlatToolBar *>(m_pBands->widget(i)); bar && sizes[i] > 0)
            bar->m_nWidth = sizes[i];
}

bool CMainCoolBar::ShowQntBar()
{
    if (!m_pQntBar)
        return false;
    if (m_pQntBar->StripId() == 0)
        m_pQntBar->LoadToolBar(STRIP_QNT, m_pCommands);
    // Index 3 is the place after the main and format bars; a code-tools band standing there moves
    // on to 4.
    return AddBand(m_pQntBar, m_pQntBar->m_nWidth, 3);
}

bool CMainCoolBar::ShowCCBar()
{
    // The band count used as an index appends the bar after the bands now shown.
    return m_pCCBar && AddBand(m_pCCBar, m_pCCBar->m_nWidth, GetBandCount());
}

bool CMainCoolBar::ShowVisualBar()
{
    return m_pVisualBar && AddBand(m_pVisualBar, m_pVisualBar->m_nWidth, GetBandCount());
}

bool CMainCoolBar::HideBar(CFlatToolBar *bar)
{
    if (!bar)
        return false;
    const int index = BandIndexOf(bar);
    // The test excludes both -1, a bar without a band, and 0, the menu bar.
    return index > 0 && DeleteBand(index);
}

bool CMainCoolBar::HideCCBar()
{
    return HideBar(m_pCCBar);
}

bool CMainCoolBar::HideVisualBar()
{
    return HideBar(m_pVisualBar);
}
