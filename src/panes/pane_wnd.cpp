#include "panes/pane_wnd.h"

#include "data/pane_registry.h"
#include "ui/notify_owner.h"
#include "ui/pane_request_owner.h"

CPaneWnd::CPaneWnd(QWidget *parent) : QWidget(parent) {}

CPaneWnd::~CPaneWnd()
{
    if (m_pRegistry)
        m_pRegistry->Unregister(this);
}

bool CPaneWnd::SendNotify(PaneRequest &request) const
{
    return SendPaneRequest(this, request);
}

void CPaneWnd::SetNotifyOwner(QWidget *owner)
{
    // One owner for both kinds of messages: the pane's requests and the
    // notifications of the controls it is.
    ::SetNotifyOwner(this, owner);
}

bool CPaneWnd::OnPaneRequest(PaneRequest &request)
{
    return SendPaneRequest(this, request);
}
