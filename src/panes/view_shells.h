#pragma once

#include "panes/base_view.h"

struct CViewClass;

// Which side the two trees stand on: set, they are on the left (document
// system top left, code system bottom left); clear, on the right. Read once
// from the profile at start, before the views are made.
extern bool g_treeLeft;

// The four views of the main window. They differ only in their pane command
// id, caption title and caption icon; which pane they show follows g_treeLeft
// as it was when they were made.
class CWhiteView : public CBaseView
{
    Q_OBJECT
public:
    explicit CWhiteView(QWidget *parent = nullptr);
    const char *ClassName() const override { return "CWhiteView"; }
    static const CViewClass &RuntimeClass();
};

class CBlauView : public CBaseView
{
    Q_OBJECT
public:
    explicit CBlauView(QWidget *parent = nullptr);
    const char *ClassName() const override { return "CBlauView"; }
    static const CViewClass &RuntimeClass();
};

class CBlackView : public CBaseView
{
    Q_OBJECT
public:
    explicit CBlackView(QWidget *parent = nullptr);
    const char *ClassName() const override { return "CBlackView"; }
    static const CViewClass &RuntimeClass();
};

class CGreenView : public CBaseView
{
    Q_OBJECT
public:
    explicit CGreenView(QWidget *parent = nullptr);
    const char *ClassName() const override { return "CGreenView"; }
    static const CViewClass &RuntimeClass();
};

// The view class of that name ("CWhiteView", "CBlauView", "CBlackView",
// "CGreenView"), or null.
const CViewClass *FindViewClass(const char *className);
