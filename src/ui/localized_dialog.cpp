#include "ui/localized_dialog.h"

#include "platform/ui_strings.h"
#include "shell/string_marker.h"
#include "ui/control_id.h"

#include <QApplication>
#include <QFile>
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

QList<CAccelerator> LoadAcceleratorTable(int id)
{
    QFile file(QStringLiteral(":/lang/accel/%1.txt").arg(id));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParseAcceleratorTable(QString::fromUtf8(file.read(64 * 1024)));
}

QList<CAccelerator> ParseAcceleratorTable(const QString &text)
{
    QList<CAccelerator> table;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList parts = line.trimmed().split(QLatin1Char('\t'));
        if (parts.size() != 2)
            continue;
        CAccelerator accel;
        accel.keys = QKeySequence::fromString(parts[0].trimmed(), QKeySequence::PortableText);
        bool ok = false;
        accel.command = parts[1].trimmed().toInt(&ok);
        // An accelerator is one key combination; anything else could never fire.
        if (ok && accel.keys.count() == 1 && accel.keys[0].key() != Qt::Key_unknown)
            table.append(accel);
    }
    return table;
}

CLocalizedAccelDialog::CLocalizedAccelDialog(int templateId, QWidget *parent)
    : QDialog(parent), m_templateId(templateId)
{
}

CLocalizedAccelDialog::~CLocalizedAccelDialog()
{
    if (m_filtering)
        qApp->removeEventFilter(this);
}

void CLocalizedAccelDialog::SetAccelerators(const QList<CAccelerator> &accelerators)
{
    m_accelerators = accelerators;
    m_ownTable = true;
}

bool CLocalizedAccelDialog::OnInitDialog()
{
    if (!m_ownTable)
        m_accelerators = LoadAcceleratorTable(ACCELERATOR_TABLE);
    LocalizeDialogTexts(this);
    return true;
}

void CLocalizedAccelDialog::OnCommand(int command)
{
    emit commandTriggered(command);
}

void CLocalizedAccelDialog::showEvent(QShowEvent *event)
{
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    if (!m_filtering) {
        // Key presses reach the focused control first; the accelerators must see them before it.
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    QDialog::showEvent(event);
}

void CLocalizedAccelDialog::hideEvent(QHideEvent *event)
{
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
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

int CLocalizedAccelDialog::FindAccelerator(const QKeyEvent *event) const
{
    if (m_accelerators.isEmpty())
        return -1;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const QKeyCombination pressed(mods, Qt::Key(event->key()));
    for (int i = 0; i < m_accelerators.size(); ++i) {
        const QKeySequence &keys = m_accelerators[i].keys;
        if (keys.count() == 1 && keys[0] == pressed)
            return i;
    }
    return -1;
}

bool CLocalizedAccelDialog::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget == this || isAncestorOf(widget)) {
            auto *keyEvent = static_cast<QKeyEvent *>(event);
            const int index = FindAccelerator(keyEvent);
            if (index >= 0) {
                if (type == QEvent::ShortcutOverride) {
                    // Claim the key so no application shortcut takes it; the press follows.
                    event->accept();
                    return true;
                }
                OnCommand(m_accelerators[index].command);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
