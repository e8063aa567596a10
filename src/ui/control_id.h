#pragma once

#include <QString>

class QWidget;

// Dialogs and windows find their controls by integer id, as their templates
// number them. The id is carried by the widget itself.
void SetControlId(QWidget *widget, int id);
// 0 when the widget carries no id.
int ControlId(const QWidget *widget);
// The first descendant of `parent` (in creation order) with that id, or null.
QWidget *FindControl(const QWidget *parent, int id);

// The text a control shows: the label of a button, label or group box, the
// contents of a line edit, the editable text of a combo box.
QString ControlText(const QWidget *widget);
void SetControlText(QWidget *widget, const QString &text);
