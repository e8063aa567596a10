#include "shell/nobody_answers.h"

#include <QApplication>
#include <QDrag>
#include <QMessageBox>
#include <QVariant>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <cstdio>

namespace
{
int g_watching = 0;

// A window that waits for someone's choice: a dialog or box run modally, or
// a menu.
bool WaitsForAnAnswer(const QWidget *window)
{
    return window->isWindow() && (window->isModal() || window->windowType() == Qt::Popup);
}

void CloseUnanswered(QWidget *window)
{
    if (!window->isVisible())
        return;
    if (const auto *box = qobject_cast<const QMessageBox *>(window)) {
        const QVariant whole = box->property(MESSAGE_WHOLE_TEXT);
        const QString text = whole.isValid() ? whole.toString() : box->text();
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
    }
    window->close();
}

// A drag runs a loop of its own until the mouse button is let go: a button
// that sticks, or a release that got lost, would hold the end for ever. It
// is cancelled as Escape cancels it: nothing is dropped.
void CancelDrag()
{
    const QWidgetList widgets = QApplication::allWidgets();
    for (const QWidget *widget : widgets)
        if (widget->findChild<QDrag *>(QString(), Qt::FindDirectChildrenOnly)) {
            QDrag::cancel();
            return;
        }
}
} // namespace

CNobodyAnswers::CNobodyAnswers()
{
    ++g_watching;
    qApp->installEventFilter(this);
    CancelDrag();
    // The topmost first: each one's own event loop ends before that of the
    // window under it.
    QSet<QWidget *> tried;
    for (;;) {
        QWidget *top = QApplication::activePopupWidget();
        if (!top)
            top = QApplication::activeModalWidget();
        if (!top || tried.contains(top))
            break;
        tried.insert(top);
        CloseUnanswered(top);
    }
}

CNobodyAnswers::~CNobodyAnswers()
{
    --g_watching;
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool CNobodyAnswers::IsWatching()
{
    return g_watching > 0;
}

bool CNobodyAnswers::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *window = static_cast<QWidget *>(watched);
        // Closed once its own event loop runs (a dialog closed inside its
        // show would leave the loop it starts next waiting for ever), and
        // only while the watch lasts.
        if (WaitsForAnAnswer(window))
            QMetaObject::invokeMethod(
                this,
                [shown = QPointer<QWidget>(window)] {
                    if (shown)
                        CloseUnanswered(shown);
                },
                Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
