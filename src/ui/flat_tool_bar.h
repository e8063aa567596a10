#pragma once

#include <QHash>
#include <QToolBar>

class CCommandTable;
class QAction;

// A flat tool bar whose buttons come from a strip of the language bundle: one
// button per command id of the strip, its image the strip's image for it
// where the command has none yet. It remembers its last width, which the main
// cool bar uses as the width of its band.
class CFlatToolBar : public QToolBar
{
    Q_OBJECT
public:
    explicit CFlatToolBar(QWidget *parent = nullptr);

    // Builds the buttons from strip `id`; false when the strip is missing or
    // damaged (the bar stays empty).
    bool LoadToolBar(int id, CCommandTable *commands);
    int StripId() const { return m_stripId; }

    // The bar's width field: the width of its band, as given or as the user
    // dragged it.
    int m_nWidth = 0;

    // The command of the button at a position of the strip (0 a separator).
    int CommandAt(int position) const;
    int ButtonCount() const { return int(m_buttons.size()); }
    // Turns a button into a gap of `width` pixels (for boxes placed there).
    void MakeGap(int position, int width);
    // The action of the button at a strip position; null for a separator.
    QAction *ButtonAction(int position) const;
    // A hidden button is off the bar and out of its overflow menu.
    void SetButtonHidden(int command, bool hidden);
    void SetButtonChecked(int command, bool checked);

    // The width the bar needs to show every button.
    int LayoutWidth() const;

private:
    int m_stripId = 0;
    QList<int> m_buttons;             // command ids in strip order, 0 separators
    QList<QAction *> m_buttonActions; // the action of each position
};
