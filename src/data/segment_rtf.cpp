/*
 * Cuts ranges out of a text held in a rich text document: LoadText fills the document and the
 * paragraph bounds, and the range calls then work on that text. An installed factory can replace
 * this source.
 */
#include "data/segment_rtf.h"

#include "platform/rich_text_document.h"
#include "platform/text_utils.h"

#include <QVector>

namespace
{

class CDocumentRtfSource : public CSegmentRtfSource
{
public:
    bool LoadText(const QByteArray &rtf) override
    {
        m_doc.StreamIn(nullptr, false);
        m_doc.StreamIn(&rtf, false);
        GetParagraphBoundsOfText(m_doc.GetText(), m_bounds);
        return true;
    }
    QByteArray RangeRtf(int start, int finish) override
    {
        QByteArray out;
        m_doc.SetSel(start, finish);
        m_doc.StreamOut(out, true, true);
        return out;
    }
    void RangeParagraphs(int start, int finish, int &startPara, int &finishPara) override
    {
        GetRangeParagraphs(start, finish, m_bounds, startPara, finishPara);
    }

private:
    CRichTextDocument m_doc;
    QVector<int> m_bounds;
};

SegmentRtfSourceFactory &Factory()
{
    // A local static is constructed at first use, so a factory can be installed even while other
    // statics are still being initialised.
    static SegmentRtfSourceFactory factory;
    return factory;
}

} // namespace

void SetSegmentRtfSourceFactory(SegmentRtfSourceFactory factory)
{
    Factory() = std::move(factory);
}

std::unique_ptr<CSegmentRtfSource> CreateSegmentRtfSource()
{
    if (Factory())
        return Factory()();
    return std::make_unique<CDocumentRtfSource>();
}
