#pragma once

// Steps of a test inside a modal dialog that a command opens: the command's
// own event loop runs the work once the dialog shows.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPoint>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs `work` on the first modal dialog of type Dialog that shows while
// `owner` lives.
template <class Dialog> void WhenModalShows(QObject *owner, std::function<void(Dialog &)> work)
{
    auto *timer = new QTimer(owner);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, work] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        work(*dialog);
    });
    timer->start();
}

// A double click as the desktop delivers one: a click, then the double
// click on the same place.
inline void DoubleClick(QWidget *widget, const QPoint &at)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
}

// Opens the box's drop-down with the mouse and clicks the entry of `text`, as
// a user picks; false when the drop-down did not open or close as a pick
// closes it.
inline bool PickWithMouse(QComboBox *combo, const QString &text)
{
    const int index = combo ? combo->findText(text) : -1;
    if (index < 0)
        return false;
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView *view = combo->view();
    if (!QTest::qWaitFor([view] { return view->isVisible(); }))
        return false;
    // The drop-down takes no release that comes within a double click of the
    // press that opened it: a user's pick comes later than that.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QPoint at = view->visualRect(view->model()->index(index, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    return QTest::qWaitFor([view] { return !view->isVisible(); }) && combo->currentText() == text;
}
