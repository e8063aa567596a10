/*
 * Stores a window's notify owner in a dynamic property on the window itself and hands control
 * notifications to the first receiver up the chain of owners and parents.
 */
#include "ui/notify_owner.h"

#include "ui/control_id.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace
{
constexpr const char *OWNER_PROPERTY = "talNotifyOwner";
}

void SetNotifyOwner(QWidget *control, QWidget *owner)
{
    if (!control)
        return;
    if (owner && owner != control)
        control->setProperty(OWNER_PROPERTY, QVariant::fromValue(QPointer<QWidget>(owner)));
    else
        control->setProperty(OWNER_PROPERTY, QVariant());
}

QWidget *GetNotifyOwnerWindow(const QWidget *window)
{
    if (!window)
        return nullptr;
    const QVariant owner = window->property(OWNER_PROPERTY);
    if (owner.isValid()) {
        // A destroyed owner leaves the property valid but its QPointer null, hence the second
        // check before falling back to the parent.
        if (QWidget *alive = owner.value<QPointer<QWidget>>().data())
            return alive;
    }
    return window->parentWidget();
}

CNotifyReceiver *NotifyOwner(const QWidget *control)
{
    return FindNotifyReceiver<CNotifyReceiver>(control);
}

bool SendNotify(QWidget *control, int param, int code)
{
    CNotifyReceiver *receiver = NotifyOwner(control);
    if (!receiver)
        return false;
    // The header lives on this stack frame, so a receiver must not keep its address.
    NotifyHeader header;
    header.from = control;
    header.idFrom = ControlId(control);
    header.code = code;
    receiver->OnNotify(param, &header);
    return true;
}
