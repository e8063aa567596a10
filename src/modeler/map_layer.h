#pragma once

#include <QString>

#include <cstdint>

class CDataBuffer;

// A layer of a model; nodes on a hidden layer are neither drawn nor hit.
struct MapLayer {
    std::int32_t m_nId = 0;
    QString m_strName;
    bool m_bVisible = true;

    void MeasureSize(std::int64_t &count) const;
    void Write(CDataBuffer &buffer) const;
    void Read(CDataBuffer &buffer);
    static constexpr int MIN_RECORD_SIZE = 9;
};
