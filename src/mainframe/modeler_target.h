#pragma once

#include <QString>

// What the frame needs of a modeler window: nodes for project objects and
// lines between them. The modeler windows implement it; until one is open
// the frame's model commands do nothing.
class CModelerTarget
{
public:
    virtual ~CModelerTarget() = default;
    // A node showing the object (kind, id), or the node already showing it;
    // 0 when none was made.
    virtual int AddObjectNode(int kind, int id, const QString &text, int value, int x, int y) = 0;
    virtual void LinkNodes(int fromNode, int toNode, int style) = 0;
    virtual void SetNodeText(int node, const QString &text) = 0;
};
