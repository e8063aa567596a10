#pragma once

// What the frame asks the sequence chart when the chart jumps to a coding:
// the text it shows and whether codings of subcodes count for their code.
class CSequenceChartSource
{
public:
    virtual ~CSequenceChartSource() = default;
    virtual int ChartTextId() const = 0;
    virtual bool ChartIncludesSubcodes() const = 0;
};
