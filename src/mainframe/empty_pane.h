#pragma once

#include "panes/pane_wnd.h"

// Stands in for a main pane whose window is not built yet: it registers with
// the document like the real pane, shows nothing and ignores every change.
class CEmptyPane : public CPaneWnd
{
    Q_OBJECT

public:
    explicit CEmptyPane(QWidget *parent = nullptr) : CPaneWnd(parent) {}

    void OnObjectsAdded(int, const QList<int> &, int, int) override {}
    void Reload() override {}
    bool OnObjectInserted(int, int, int, int, int, bool) override { return false; }
    void OnObjectRemoved(int, int) override {}
    void OnObjectChanged(int, int) override {}
};
