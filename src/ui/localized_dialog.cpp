#include "ui/localized_dialog.h"

#include "platform/ui_strings.h"
#include "shell/string_marker.h"
#include "ui/control_id.h"
#include "ui/menu_resources.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMap>

namespace
{
constexpr int FIRST_LOCALIZED_ID = 1;
constexpr int END_LOCALIZED_ID = 40000;
} // namespace

void LocalizeDialogTexts(QWidget *dialog)
{
    if (!dialog)
        return;
    int number = 0;
    if (ParseStringMarker(dialog->windowTitle(), &number))
        dialog->setWindowTitle(UiString(number));

    // One pass over the children instead of one search per id; the first
    // control found for an id is the one that counts.
    QMap<int, QWidget *> byId;
    const auto children = dialog->findChildren<QWidget *>();
    for (QWidget *child : children) {
        const int id = ControlId(child);
        if (id >= FIRST_LOCALIZED_ID && id < END_LOCALIZED_ID && !byId.contains(id))
            byId.insert(id, child);
    }
    for (QWidget *control : std::as_const(byId)) {
        const QString text = ControlText(control);
        if (ParseStringMarker(text, &number))
            SetControlText(control, UiString(number));
    }
}

CLocalizedDialog::CLocalizedDialog(int templateId, QWidget *parent)
    : QDialog(parent), m_templateId(templateId)
{
}

bool CLocalizedDialog::OnInitDialog()
{
    LocalizeDialogTexts(this);
    return true;
}

void CLocalizedDialog::showEvent(QShowEvent *event)
{
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

namespace
{
QList<CAccelerator> ToAccelerators(const QList<AccelEntry> &entries)
{
    QList<CAccelerator> table;
    table.reserve(entries.size());
    for (const AccelEntry &entry : entries)
        table.append({QKeySequence(AccelKeyCombination(entry)), entry.command});
    return table;
}
} // namespace

QList<CAccelerator> LoadAcceleratorTable(int id)
{
    QList<AccelEntry> entries;
    if (LoadAccelResource(id, &entries) == ResourceState::DAMAGED)
        qWarning("damaged key table %s", qPrintable(AccelResourcePath(id)));
    return ToAccelerators(entries);
}

QList<CAccelerator> ParseAcceleratorTable(const QString &text)
{
    QList<AccelEntry> entries;
    ParseAccelText(text, &entries);
    return ToAccelerators(entries);
}

int FindAccelerator(const QList<CAccelerator> &table, const QKeyEvent *event)
{
    if (table.isEmpty())
        return -1;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const Qt::Key key = event->key() == Qt::Key_Enter ? Qt::Key_Return : Qt::Key(event->key());
    const QKeyCombination pressed(mods, key);
    for (int i = 0; i < table.size(); ++i) {
        const QKeySequence &keys = table[i].keys;
        if (keys.count() == 1 && keys[0] == pressed)
            return i;
    }
    return -1;
}

CAcceleratorKeys::CAcceleratorKeys(QWidget *window, Handler handler)
    : QObject(window), m_window(window), m_handler(std::move(handler))
{
}

CAcceleratorKeys::~CAcceleratorKeys()
{
    SetActive(false);
}

void CAcceleratorKeys::SetActive(bool active)
{
    if (active == m_active)
        return;
    // Key presses reach the focused control first; the table must see them before it.
    if (active)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    m_active = active;
}

bool CAcceleratorKeys::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // Popups (a combo's list, a menu) are windows of their own and keep their keys.
    if (widget != m_window && !m_window->isAncestorOf(widget))
        return false;
    if (m_exemption && m_exemption(widget))
        return false;
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    const int index = FindAccelerator(m_table, keyEvent);
    if (index < 0)
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Claim the key so no shortcut takes it; the press follows.
        event->accept();
        return true;
    }
    return m_handler(m_table[index].command);
}

CLocalizedAccelDialog::CLocalizedAccelDialog(int templateId, QWidget *parent)
    : QDialog(parent), m_templateId(templateId),
      m_keys(new CAcceleratorKeys(this, [this](int command) { return OnAcceleratorKey(command); }))
{
}

CLocalizedAccelDialog::~CLocalizedAccelDialog() = default;

void CLocalizedAccelDialog::SetAccelerators(const QList<CAccelerator> &accelerators)
{
    m_accelerators = accelerators;
    m_keys->SetTable(accelerators);
    m_ownTable = true;
}

bool CLocalizedAccelDialog::OnInitDialog()
{
    if (!m_ownTable) {
        m_accelerators = LoadAcceleratorTable(ACCELERATOR_TABLE);
        m_keys->SetTable(m_accelerators);
    }
    LocalizeDialogTexts(this);
    return true;
}

void CLocalizedAccelDialog::OnCommand(int command)
{
    emit commandTriggered(command);
}

bool CLocalizedAccelDialog::OnAcceleratorKey(int command)
{
    OnCommand(command);
    return true;
}

void CLocalizedAccelDialog::showEvent(QShowEvent *event)
{
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    m_keys->SetActive(true);
    QDialog::showEvent(event);
}

void CLocalizedAccelDialog::hideEvent(QHideEvent *event)
{
    m_keys->SetActive(false);
    QDialog::hideEvent(event);
}

void CLocalizedAccelDialog::keyPressEvent(QKeyEvent *event)
{
    // No default button: Enter is left to the controls and accelerators.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
