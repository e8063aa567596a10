#pragma once

#include <QByteArray>

#include <functional>
#include <memory>

// Cuts the rich text of a character range out of a stored text and finds the
// paragraphs of positions in it. The retrieval stores the result ranges of
// its combining modes as codings of their own with this.
class CSegmentRtfSource
{
public:
    virtual ~CSegmentRtfSource() = default;
    // Loads a text's stored rich text; false when it cannot be read.
    virtual bool LoadText(const QByteArray &rtf) = 0;
    // The rich text (with embedded objects) of characters start..finish.
    virtual QByteArray RangeRtf(int start, int finish) = 0;
    // The 1-based paragraphs of a range, as every coding is numbered
    // (GetRangeParagraphs).
    virtual void RangeParagraphs(int start, int finish, int &startPara, int &finishPara) = 0;
};

using SegmentRtfSourceFactory = std::function<std::unique_ptr<CSegmentRtfSource>()>;

// The rich-text core of the platform does the work unless another source is
// installed (tests install their own; an empty factory restores the default).
// A factory that gives null means the result ranges are not stored and the
// segments keep the ids of their codings.
void SetSegmentRtfSourceFactory(SegmentRtfSourceFactory factory);
std::unique_ptr<CSegmentRtfSource> CreateSegmentRtfSource();
