/*
 * Handles the style, label size and storage of a link. Write and Read go through the same fields
 * in the same order and nothing in the record names a field, so the two must change together with
 * MeasureSize and MIN_RECORD_SIZE. The selection mark is not part of the record.
 */
#include "modeler/map_link.h"

#include "data/data_buffer.h"

// Ends, arrows, label text and label size stay those of this link.
void MapLink::CopyStyle(const MapLink &source)
{
    m_crLine = source.m_crLine;
    m_crText = source.m_crText;
    m_crLabelFill = source.m_crLabelFill;
    m_crLabelBorder = source.m_crLabelBorder;
    m_bLabelBox = source.m_bLabelBox;
    m_bLabelShadow = source.m_bLabelShadow;
    m_strFontName = source.m_strFontName;
    m_nDashStyle = source.m_nDashStyle;
    m_nWidth = source.m_nWidth;
}

void MapLink::GrowFont(int steps)
{
    if (m_strLabel.isEmpty() || steps < 1)
        return;
    // A size of 95 grown by one step is cut from 105 to 100.
    m_fFontSize += 10.0f * steps;
    if (m_fFontSize > 100)
        m_fFontSize = 100;
}

void MapLink::ShrinkFont(int steps)
{
    if (m_strLabel.isEmpty() || steps < 1)
        return;
    m_fFontSize -= 10.0f * steps;
    // A size of 15 shrunk by one step would be 5 and is held at 10.
    if (m_fFontSize < 10)
        m_fFontSize = 10;
}

void MapLink::MeasureSize(std::int64_t &count) const
{
    // The 50 fixed bytes come on top of two per character of the label and the font name.
    count += MIN_RECORD_SIZE + 2 * std::int64_t(m_strLabel.size()) + 2 * std::int64_t(m_strFontName.size());
}

void MapLink::Write(CDataBuffer &b) const
{
    b.WriteInt(m_nArrows);
    b.WriteString(m_strLabel);
    b.WriteInt(m_nFromId);
    b.WriteInt(m_nToId);
    b.WriteFloat(m_fFontSize);
    b.WriteUInt(m_crLine);
    b.WriteUInt(m_crText);
    b.WriteUInt(m_crLabelFill);
    b.WriteUInt(m_crLabelBorder);
    b.WriteByte(m_bLabelBox);
    b.WriteByte(m_bLabelShadow);
    b.WriteString(m_strFontName);
    b.WriteInt(m_nDashStyle);
    b.WriteInt(m_nWidth);
}

void MapLink::Read(CDataBuffer &b)
{
    b.ReadInt(m_nArrows);
    b.ReadString(m_strLabel);
    b.ReadInt(m_nFromId);
    b.ReadInt(m_nToId);
    b.ReadFloat(m_fFontSize);
    b.ReadUInt(m_crLine);
    b.ReadUInt(m_crText);
    b.ReadUInt(m_crLabelFill);
    b.ReadUInt(m_crLabelBorder);
    b.ReadByte(m_bLabelBox);
    b.ReadByte(m_bLabelShadow);
    b.ReadString(m_strFontName);
    b.ReadInt(m_nDashStyle);
    b.ReadInt(m_nWidth);
}
