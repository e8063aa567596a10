#pragma once

class QWidget;

// A control that reports to its owner fills this header and hands it to the
// owner in a synchronous call; the owner answers before the call returns.
struct NotifyHeader
{
    QWidget *from = nullptr; // the control
    int idFrom = 0;          // its control id
    int code = 0;            // what happened
};

// Common notification codes.
constexpr int NM_DBLCLK = -3;

// Implemented by windows that receive their controls' notifications.
class CNotifyReceiver
{
public:
    virtual ~CNotifyReceiver() = default;
    // `param` is what the sender passes along (usually its control id).
    virtual void OnNotify(int param, NotifyHeader *header) = 0;
};

// The explicit owner of a control, when it has one; otherwise notifications
// go to the nearest enclosing widget that receives them.
void SetNotifyOwner(QWidget *control, QWidget *owner);
CNotifyReceiver *NotifyOwner(const QWidget *control);

// Sends `code` from `control` to its owner; false when there is none.
bool SendNotify(QWidget *control, int param, int code);
