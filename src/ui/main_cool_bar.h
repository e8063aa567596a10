#pragma once

#include <QList>
#include <QWidget>

class CCommandTable;
class CFlatToolBar;
class CFormatBar;
class CMenuBar;
class QSplitter;

// The bars across the top of the main window. Row 1 holds the menu bar (band
// 0); row 2 holds the other bands side by side, each as wide as its bar's
// width field, the last one taking the rest; dragging the line between two
// bands changes their widths. The optional bars keep their windows while
// their bands are hidden.
class CMainCoolBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MENU_BAND_WIDTH = 2047;

    explicit CMainCoolBar(QWidget *parent = nullptr);
    ~CMainCoolBar() override;

    // Builds the menu bar, the main tool bar and the format bar with their
    // bands, and the windows of the code-tools and visual-tools bars;
    // `widths` are the width fields of the bars 0 to 3.
    bool Create(CCommandTable *commands, const int widths[4]);

    CMenuBar *MenuBar() const { return m_pMenuBar; }
    CFormatBar *FormatBar() const { return m_pFormatBar; }
    // 0 main tool bar, 1 format bar, 2 word-frequency bar, 3 code-tools bar;
    // none for any other index.
    CFlatToolBar *GetToolBar(int index) const;
    CFlatToolBar *VisualBar() const { return m_pVisualBar; }

    // Inserts a band holding `child` at `index` (-1 appends), with a band width
    // when it is above 0; the menu bar is band 0.
    bool AddBand(QWidget *child, int bandWidth, int index);
    int GetBandCount() const;
    QWidget *GetBandChild(int index) const;
    // Removes a band; its window stays for the next show.
    bool DeleteBand(int index);
    int BandIndexOf(const QWidget *child) const;

    bool ShowQntBar();
    bool ShowCCBar();
    bool HideCCBar();
    bool ShowVisualBar();
    bool HideVisualBar();

    // The width fields of the bars whose bands are shown, taken from the bands.
    void StoreBandWidths();

private:
    bool HideBar(CFlatToolBar *bar);
    void ApplyBandWidths();

    CCommandTable *m_pCommands = nullptr;
    CMenuBar *m_pMenuBar = nullptr;
    CFlatToolBar *m_pMainBar = nullptr;
    CFormatBar *m_pFormatBar = nullptr;
    CFlatToolBar *m_pQntBar = nullptr;
    CFlatToolBar *m_pCCBar = nullptr;
    CFlatToolBar *m_pVisualBar = nullptr;
    QSplitter *m_pBands = nullptr;
};
