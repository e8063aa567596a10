#include "panes/pane_wnd.h"

#include "data/pane_registry.h"
#include "ui/notify_owner.h"

CPaneWnd::CPaneWnd(QWidget *parent) : QWidget(parent) {}

CPaneWnd::~CPaneWnd()
{
    if (m_pRegistry)
        m_pRegistry->Unregister(this);
}

bool CPaneWnd::SendNotify(NotifyHeader &request) const
{
    return SendToNotifyOwner(this, request);
}

void CPaneWnd::SetNotifyOwner(QWidget *owner)
{
    ::SetNotifyOwner(this, owner);
}

bool CPaneWnd::OnNotify(NotifyHeader &request)
{
    return SendToNotifyOwner(this, request);
}
