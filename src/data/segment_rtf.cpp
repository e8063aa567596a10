#include "data/segment_rtf.h"

#include "platform/rich_text_document.h"

#include <QVector>

namespace {

// The paragraph table of the rich text as (start, end) pairs: a leading run of
// paragraph ends is skipped, every end closes a pair and empty pairs are left
// out, so that numbers match those stored with codings.
QVector<QPair<int, int>> ParagraphBounds(const QString &text)
{
    QVector<QPair<int, int>> bounds;
    if (text.isEmpty())
        return bounds;
    const int last = int(text.size()) - 1;
    int start = 0;
    while (start <= last && text[start] == QLatin1Char('\r'))
        ++start;
    for (int c = start; c <= last; ++c) {
        if (text[c] == QLatin1Char('\r')) {
            bounds.append({start, c});
            start = c + 1;
        }
    }
    bounds.append({start, last});
    QVector<QPair<int, int>> cleaned;
    for (const auto &pair : bounds)
        if (pair.first != pair.second)
            cleaned.append(pair);
    return cleaned;
}

int ParagraphNumber(int p, bool isStart, const QVector<QPair<int, int>> &bounds)
{
    if (bounds.size() <= 1)
        return 1;
    for (int k = 0; k < bounds.size(); ++k) {
        if (isStart) {
            const int from = k == 0 ? 0 : bounds[k - 1].second;
            if (from <= p && p <= bounds[k].second)
                return k + 1;
        } else {
            const int to = k + 1 < bounds.size() ? bounds[k + 1].first : 999999999;
            if (bounds[k].first <= p && p <= to)
                return k + 1;
        }
    }
    return 0;
}

class CDocumentRtfSource : public CSegmentRtfSource
{
public:
    bool LoadText(const QByteArray &rtf) override
    {
        m_doc.StreamIn(nullptr, false);
        m_doc.StreamIn(&rtf, false);
        m_bounds = ParagraphBounds(m_doc.GetText());
        return true;
    }
    QByteArray RangeRtf(int start, int finish) override
    {
        QByteArray out;
        m_doc.SetSel(start, finish);
        m_doc.StreamOut(out, true, true);
        return out;
    }
    int StartParagraph(int position) override { return ParagraphNumber(position, true, m_bounds); }
    int FinishParagraph(int position) override { return ParagraphNumber(position, false, m_bounds); }

private:
    CRichTextDocument m_doc;
    QVector<QPair<int, int>> m_bounds;
};

SegmentRtfSourceFactory &Factory()
{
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
