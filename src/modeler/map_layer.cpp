/*
 * Stores and loads a layer as id, name and visible byte, in one fixed order that Write and Read
 * share; MeasureSize counts 9 bytes plus two per character of the name.
 */
#include "modeler/map_layer.h"

#include "data/data_buffer.h"

void MapLayer::MeasureSize(std::int64_t &count) const
{
    count += MIN_RECORD_SIZE + 2 * std::int64_t(m_strName.size());
}

void MapLayer::Write(CDataBuffer &b) const
{
    b.WriteInt(m_nId);
    b.WriteString(m_strName);
    b.WriteByte(m_bVisible);
}

void MapLayer::Read(CDataBuffer &b)
{
    b.ReadInt(m_nId);
    b.ReadString(m_strName);
    b.ReadByte(m_bVisible);
}
