/*
 * Numbers widgets and reads or writes their text whatever their class. The id is a dynamic
 * property of the widget, so it lives and dies with it and no table has to be kept in step;
 * FindControl compares it over all descendants. ControlText and SetControlText test the same
 * classes in the same order and end at the window title, so one reads where the other wrote.
 */
#include "ui/control_id.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace {
constexpr const char *CONTROL_ID_PROPERTY = "talControlId";
}

void SetControlId(QWidget *widget, int id)
{
    if (widget)
        widget->setProperty(CONTROL_ID_PROPERTY, id);
}

int ControlId(const QWidget *widget)
{
    // A widget without the property yields an invalid QVariant, which toInt turns into 0. Looking
    // for id 0 therefore finds the first unnumbered descendant.
    return widget ? widget->property(CONTROL_ID_PROPERTY).toInt() : 0;
}

QWidget *FindControl(const QWidget *parent, int id)
{
    if (!parent)
        return nullptr;
    const auto children = parent->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (ControlId(child) == id)
            return child;
    }
    return nullptr;
}

QString ControlText(const QWidget *widget)
{
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (auto *group = qobject_cast<const QGroupBox *>(widget))
        return group->title();
    if (auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    // A combo box that is not editable gives an empty string, not its selected item.
    if (auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable() ? combo->currentText() : QString();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return plain->toPlainText();
    if (auto *text = qobject_cast<const QTextEdit *>(widget))
        return text->toPlainText();
    return widget ? widget->windowTitle() : QString();
}

void SetControlText(QWidget *widget, const QString &text)
{
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(widget))
        label->setText(text);
    else if (auto *group = qobject_cast<QGroupBox *>(widget))
        group->setTitle(text);
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setText(text);
    else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        // Without an edit field the text is dropped and the selection stays as it was.
        if (combo->isEditable())
            combo->setEditText(text);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        plain->setPlainText(text);
    else if (auto *rich = qobject_cast<QTextEdit *>(widget))
        rich->setPlainText(text);
    else if (widget)
        widget->setWindowTitle(text);
}
