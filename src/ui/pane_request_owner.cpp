#include "ui/pane_request_owner.h"

#include "data/pane_records.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {

constexpr const char *OWNER_PROPERTY = "_talPaneRequestOwner";
// Bounds the walk up the owner chain, so that owners set in a circle cannot
// make a request run forever.
constexpr int MAX_HOPS = 256;

} // namespace

void SetPaneRequestOwner(QWidget *window, QWidget *owner)
{
    if (!window)
        return;
    if (owner && owner != window)
        window->setProperty(OWNER_PROPERTY, QVariant::fromValue(QPointer<QWidget>(owner)));
    else
        window->setProperty(OWNER_PROPERTY, QVariant());
}

QWidget *GetPaneRequestOwner(const QWidget *window)
{
    if (!window)
        return nullptr;
    const QVariant owner = window->property(OWNER_PROPERTY);
    if (owner.isValid()) {
        if (QWidget *alive = owner.value<QPointer<QWidget>>().data())
            return alive;
    }
    return window->parentWidget();
}

bool SendPaneRequest(const QWidget *window, PaneRequest &request)
{
    QWidget *owner = GetPaneRequestOwner(window);
    for (int hop = 0; owner && hop < MAX_HOPS; ++hop) {
        if (auto *receiver = dynamic_cast<CPaneRequestReceiver *>(owner))
            return receiver->OnPaneRequest(request);
        owner = GetPaneRequestOwner(owner);
    }
    return false;
}
