#pragma once

#include <QString>

#include <cstdint>

class CDataBuffer;

// A directed link between two nodes, named by their ids.
struct MapLink {
    std::int32_t m_nArrows = 0; // 0 none, 1 at the target, 2 both ends, 3 at the source
    QString m_strLabel;
    std::int32_t m_nFromId = 0;
    std::int32_t m_nToId = 0;
    bool m_bSelected = false;
    float m_fFontSize = 10;
    std::uint32_t m_crLine = 0xFF000000;
    std::uint32_t m_crText = 0xFF000000;
    std::uint32_t m_crLabelFill = 0xFFFFFFFF;
    std::uint32_t m_crLabelBorder = 0xFF00FFFF;
    bool m_bLabelBox = false;
    bool m_bLabelShadow = true;
    QString m_strFontName = QStringLiteral("Verdana");
    std::int32_t m_nDashStyle = 0; // 0 solid, 1 dashed, 2 dotted
    std::int32_t m_nWidth = 1;

    void CopyStyle(const MapLink &source);
    // Label size steps of 10, held to 10..100; a link without a label keeps
    // its size.
    void GrowFont(int steps);
    void ShrinkFont(int steps);

    void MeasureSize(std::int64_t &count) const;
    void Write(CDataBuffer &buffer) const;
    void Read(CDataBuffer &buffer);
    static constexpr int MIN_RECORD_SIZE = 50;
};
