#include "ui/editor_lifetime.h"

#include "ui/keys_home.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QWidget>

namespace
{

int LoopLevel()
{
    return QThread::currentThread()->loopLevel();
}

struct Retired {
    QPointer<QWidget> editor;
    int loopLevel;
};

QList<Retired> &RetiredEditors()
{
    static QList<Retired> retired;
    return retired;
}

// Called whenever an event loop waits for the next event: none of its own
// deliveries is under way then, nor any of a loop inside it.
void DeleteReturnedEditors()
{
    const int level = LoopLevel();
    QList<Retired> &retired = RetiredEditors();
    for (qsizetype i = retired.size() - 1; i >= 0; --i) {
        if (retired[i].editor && retired[i].loopLevel < level)
            continue;
        if (QWidget *editor = retired[i].editor)
            editor->deleteLater();
        retired.removeAt(i);
    }
}

void WatchEventLoops()
{
    static bool watching = false;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (watching || !dispatcher)
        return;
    watching = true;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
                     &DeleteReturnedEditors);
}

void GiveKeysBack(QWidget *editor)
{
    // The window's own focus child: an edit ended as the program loses the
    // active window still holds it there.
    QWidget *focus = editor->window()->focusWidget();
    if (!focus || (focus != editor && !editor->isAncestorOf(focus)))
        return;
    // The list or tree the editor lies over, unless it has gone from the
    // screen with it (its pane closed): then the keys go home.
    QWidget *owner = nullptr;
    for (QWidget *up = editor->parentWidget(); up && !owner; up = up->parentWidget())
        if (up->focusPolicy() != Qt::NoFocus || up->focusProxy())
            owner = up;
    CKeysHome::GiveKeysTo(owner);
}

} // namespace

CEditorLifetime::CEditorLifetime() : m_loopLevel(LoopLevel()) {}

void CEditorLifetime::Retire(QWidget *editor) const
{
    if (!editor)
        return;
    GiveKeysBack(editor);
    editor->hide();
    // In the loop it was opened in (or an outer one) the deferred delete
    // waits for the deliveries under way to end, as Qt defers it.
    if (LoopLevel() <= m_loopLevel) {
        editor->deleteLater();
        return;
    }
    for (const Retired &entry : std::as_const(RetiredEditors()))
        if (entry.editor == editor)
            return;
    RetiredEditors().append({editor, m_loopLevel});
    WatchEventLoops();
}
