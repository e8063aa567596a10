#include "ui/modal_end_activation.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

CModalEndActivation::CModalEndActivation(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

CModalEndActivation::~CModalEndActivation()
{
    qApp->removeEventFilter(this);
}

bool CModalEndActivation::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Hide || !watched->isWidgetType())
        return false;
    auto *dialog = static_cast<QWidget *>(watched);
    if (!dialog->isWindow() || !dialog->isModal() || !dialog->parentWidget())
        return false;
    // Only where the activation is with the dialog or the window it was
    // over: another window, or another program, keeps it. (The window system
    // may tell that the dialog got it, or lost it, only after it has gone.)
    QWidget *over = dialog->parentWidget()->window();
    const QWidget *active = QApplication::activeWindow();
    const bool withDialog =
        active ? active == dialog || active == over
               : QGuiApplication::focusWindow() == dialog->windowHandle();
    if (withDialog && over->isVisible())
        over->activateWindow();
    return false;
}
