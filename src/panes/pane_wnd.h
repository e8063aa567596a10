#pragma once

#include "data/pane_observer.h"
#include "data/pane_records.h"

#include <QWidget>

// Base of every window the pane registry tells of changes: the four main
// panes and the listener windows of the tool windows. The registry calls the
// pane operations (CPaneObserver); the hosting view calls the drag, scroll and
// file-drop ones. A pane never reads the database: it asks its notify owner
// with the request records, and passes the requests of the controls it hosts
// on to its own owner unchanged.
class CPaneWnd : public QWidget, public CPaneObserver, public CPaneRequestReceiver
{
    Q_OBJECT

public:
    explicit CPaneWnd(QWidget *parent = nullptr);
    // Leaves the registry before the window goes.
    ~CPaneWnd() override;

    // Sends a request of this window to its notify owner; false when nobody
    // took it (the record then keeps its initial values).
    bool SendNotify(PaneRequest &request) const;
    // Sets the owner window that receives this window's requests (and its
    // control notifications) instead of its parent.
    void SetNotifyOwner(QWidget *owner);

    // A request of a hosted control: passed on to this window's owner as it is.
    bool OnPaneRequest(PaneRequest &request) override;
};
