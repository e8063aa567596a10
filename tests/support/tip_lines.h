#pragma once

#include "ui/rtftip_ctrl.h"

#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

// The paragraphs a rich-text tip paints, laid out as the tip draws them at
// its width.
inline QStringList PaintedTipParagraphs(CRTFTipCtrl &tip)
{
    tip.FillRenderer();
    const std::unique_ptr<QTextDocument> doc = tip.LayoutContent(tip.m_width - 8);
    QStringList paragraphs;
    if (!doc)
        return paragraphs;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        paragraphs << b.text();
    return paragraphs;
}
