#include "ui/notify_owner.h"

#include "ui/control_id.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {
constexpr const char *OWNER_PROPERTY = "talNotifyOwner";
}

void SetNotifyOwner(QWidget *control, QWidget *owner)
{
    if (control)
        control->setProperty(OWNER_PROPERTY, QVariant::fromValue(QPointer<QWidget>(owner)));
}

CNotifyReceiver *NotifyOwner(const QWidget *control)
{
    if (!control)
        return nullptr;
    const QVariant explicitOwner = control->property(OWNER_PROPERTY);
    if (explicitOwner.isValid()) {
        const QPointer<QWidget> owner = explicitOwner.value<QPointer<QWidget>>();
        return owner ? dynamic_cast<CNotifyReceiver *>(owner.data()) : nullptr;
    }
    // Layout containers sit between a control and the window that hosts it.
    for (QWidget *w = control->parentWidget(); w; w = w->parentWidget()) {
        if (auto *receiver = dynamic_cast<CNotifyReceiver *>(w))
            return receiver;
    }
    return nullptr;
}

bool SendNotify(QWidget *control, int param, int code)
{
    CNotifyReceiver *receiver = NotifyOwner(control);
    if (!receiver)
        return false;
    NotifyHeader header;
    header.from = control;
    header.idFrom = ControlId(control);
    header.code = code;
    receiver->OnNotify(param, &header);
    return true;
}
