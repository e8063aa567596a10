/*
 * Routes a pane request from a window to the nearest receiver above it, with owners kept and
 * looked up by the shared notify owner functions.
 */
#include "ui/pane_request_owner.h"

#include "data/pane_records.h"
#include "ui/notify_owner.h"

void SetPaneRequestOwner(QWidget *window, QWidget *owner)
{
    SetNotifyOwner(window, owner);
}

QWidget *GetPaneRequestOwner(const QWidget *window)
{
    return GetNotifyOwnerWindow(window);
}

bool SendPaneRequest(const QWidget *window, PaneRequest &request)
{
    CPaneRequestReceiver *receiver = FindNotifyReceiver<CPaneRequestReceiver>(window);
    return receiver && receiver->OnPaneRequest(request);
}
