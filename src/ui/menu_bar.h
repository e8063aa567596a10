#pragma once

#include "ui/menu_resources.h"

#include <QMenuBar>
#include <QPointer>

#include <functional>

class QMenu;

// The main window's menu bar: one entry per top-level popup of a menu
// definition, texts through the "@STR" rule. Besides what the menu bar does
// itself (mouse, Alt with a mnemonic), it gives the keyboard the usual
// behaviour of a menu bar: Alt or F10 (without Shift and Ctrl) makes the first
// entry hot and again removes it; in the hot state Escape leaves it, Left and
// Right move (wrapping round), Space, Up and Down open, a letter opens the
// entry with that mnemonic (a beep when none has it). In an open popup Left
// and Right open the previous or next popup, wrapping round, unless the
// selected item opens a submenu; Escape closes it and leaves its entry hot.
class CMenuBar : public QMenuBar
{
    Q_OBJECT
public:
    enum TrackingState { TRACK_NONE = 0, TRACK_BUTTON = 1, TRACK_POPUP = 2 };

    // Fills a popup from its entries; the frame builds the items from its
    // command table.
    using PopupBuilder = std::function<void(QMenu *popup, const MenuEntry &entry)>;

    explicit CMenuBar(QWidget *parent = nullptr);
    ~CMenuBar() override;

    // Replaces the entries by the popups of a definition.
    void LoadMenu(const MenuDefinition &menu, const PopupBuilder &builder);
    int ButtonCount() const;
    QMenu *Popup(int index) const;
    QString ButtonText(int index) const;

    TrackingState GetTrackingState() const { return m_state; }
    int HotButton() const { return m_hot; }
    int OpenPopup() const { return m_open; }

    // Opens the popup of an entry; -1 closes any.
    void TrackPopup(int index);
    // The entry whose mnemonic is the letter, -1 for none.
    int ButtonOfMnemonic(QChar c) const;
    // A key or mouse event of the bar's window; true when the bar took it.
    bool OnMenuInput(QObject *receiver, QEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void SetTrackingState(TrackingState state, int index);
    bool OnPopupInput(QMenu *popup, QEvent *event);
    int NextButton(int index, bool previous) const;
    void OnPopupHidden(QMenu *popup);

    TrackingState m_state = TRACK_NONE;
    int m_hot = -1;
    int m_open = -1;
    bool m_escape = false;
    bool m_altAlone = false; // Alt went down and nothing else since
    bool m_switching = false;
};
