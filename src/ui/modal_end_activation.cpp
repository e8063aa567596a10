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
    // The activation is handed on unless another window of the program has
    // it. (It may still be on its way to the dialog, or have left it
    // already: the window system tells either after the dialog has gone.)
    QWidget *over = dialog->parentWidget()->window();
    const QWidget *active = QApplication::activeWindow();
    if ((active && active != dialog && active != over) || !over->isVisible())
        return false;
    over->activateWindow();
    return false;
}
