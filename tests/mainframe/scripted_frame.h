#pragma once

// A main frame whose dialogs of the object commands answer by script: a new
// code "Refused", a colour, a weight, yes to every confirmation.

#include "frame_fixture.h"

class ScriptedFrame : public CTestFrame
{
public:
    using CTestFrame::CTestFrame;
    bool RunNewCodeDialog(int, QString &name, std::uint32_t &color, QString &memo) override
    {
        name = QStringLiteral("Refused");
        color = 0x00FF00;
        memo.clear();
        return true;
    }
    bool AskColor(std::uint32_t, std::uint32_t &color) override
    {
        color = 0x123456;
        return true;
    }
    bool AskCodingWeight(const QPoint &, int, double &value) override
    {
        value = 90;
        return true;
    }
    bool ConfirmAtPoint(int, const QPoint &) override { return true; }
    bool AskSubcodesToo() override { return true; }
};
