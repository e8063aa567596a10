#pragma once

#include <QMenu>
#include <QTreeWidget>

#include <cstdint>

// Text colour commands 3000 to 3016: 3000 to 3015 the sixteen colours of the
// palette table, 3016 the automatic colour (the window text colour).
constexpr int ID_COLOR_FIRST = 3000;
constexpr int ID_COLOR_AUTO = 3016;

// Colours as COLORREF (0x00BBGGRR).
std::uint32_t GetMenuColor(int id);
// A stored colour index (3 to 19, the menu id - 2997) as a colour; every
// index outside 3 to 18 (the automatic 19 included) gives black.
std::uint32_t GetColorIndexColor(int index);
// The stored index of a menu id, or with id 0 of a colour of the palette table
// (3 when the colour is not in it).
int GetColorIndex(int id, std::uint32_t color);

// The popup of the seventeen text colours, each item a swatch and its name.
class CColorMenu : public QMenu
{
    Q_OBJECT
public:
    explicit CColorMenu(QWidget *parent = nullptr);
    // The command id chosen by the last exec, 0 for none.
    int ChosenId() const { return m_chosen; }

private:
    int m_chosen = 0;
};

// A report list drawn by the program: full-row selection, columns shortened
// with "..."; it refuses every drop, so a drag over it shows that nothing can
// be dropped there and does not reach the window under it.
class COwnerDrawListCtrl : public QTreeWidget
{
    Q_OBJECT
public:
    explicit COwnerDrawListCtrl(QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
};
