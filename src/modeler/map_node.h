#pragma once

#include "modeler/rect_f.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <cstdint>

class CDataBuffer;
class CTextMeasurer;

// Symbols of a node.
enum NodeShape {
    SHAPE_ELLIPSE = 0,
    SHAPE_TEXT = 1,
    SHAPE_CODE = 2,
    SHAPE_CODING = 3,
    SHAPE_MEMO = 4,
    SHAPE_TEXTGROUP = 5,
    SHAPE_TEXTSET = 6,
    SHAPE_MEMO_EXCLAMATION = 7,
    SHAPE_MEMO_QUESTION = 8,
    SHAPE_MEMO_T = 9,
    SHAPE_MEMO_L = 10,
    SHAPE_MEMO_M = 11,
    SHAPE_RECTANGLE = 12,
    SHAPE_ROUNDED = 13,
};

// The forms of stored node records, told apart by the block's first word.
constexpr std::int32_t MODEL_BLOB_VERSION = 9080529;
constexpr std::int32_t MODEL_BLOB_FIRST_VERSION = 9000000;

// One node of a model: a free shape or picture with text, or the symbol of a
// project object (topic and id). Its picture is held as a value, so copies
// of node records share it and none owns anything to free.
struct MapNode {
    std::int32_t m_nId = 0;
    std::int32_t m_nShape = SHAPE_ELLIPSE;
    QString m_strText;
    std::int32_t m_nObjectTopic = 0; // 0: a free node
    std::int32_t m_nObjectId = 0;
    bool m_bSelected = false;
    RectF m_rcBounds;       // whole extent with the text, made by the layout
    float m_x = 0, m_y = 0; // symbol rectangle
    float m_w = 30, m_h = 30;
    float m_fFontSize = 10;
    std::uint32_t m_crBorder = 0xFF000000;
    std::uint32_t m_crFill = 0xFFFFFFFF;
    std::uint32_t m_crText = 0xFF000000;
    std::uint32_t m_crTextBoxFill = 0xFFFFFF80;
    std::uint32_t m_crTextBoxBorder = 0xFF808080;
    bool m_bShadow = false;
    bool m_bTextBox = false;
    bool m_bTextBoxShadow = false;
    QString m_strFontName = QStringLiteral("Verdana");
    std::int32_t m_nGroupId = 0;
    std::int32_t m_nLayerId = 0;
    QImage m_picture;
    QString m_strPicturePath;
    bool m_bLayoutDirty = true;
    bool m_bShowSymbol = true;
    bool m_bShowBounds = false;
    QString m_strWrappedText;
    float m_fTextWidthFactor = 10; // wrap width = m_w times this
    RectF m_rcText;
    bool m_bTextMeasured = true;
    float m_fBorderWidth = 3;
    bool m_bBackground = false;
    QString m_strLinkFile;
    QString m_strGeoLink; // a ".kml" file names geographic points
    std::int32_t m_nPictureSize = 1;

    // Only free nodes may change their shape.
    bool HasEditableShape() const
    {
        return m_nShape == SHAPE_ELLIPSE || m_nShape == SHAPE_RECTANGLE || m_nShape == SHAPE_ROUNDED;
    }
    const RectF &GetBounds() const { return m_rcBounds; }
    const RectF &GetTextRect() const { return m_rcText; }
    bool IsTextMeasured() const { return m_bTextMeasured; }
    RectF SymbolRect() const { return RectF{m_x, m_y, m_w, m_h}; }
    // The symbol rectangle widened by half the outline on every side.
    RectF GetOuterRect() const;
    bool HasGeoKml() const;

    void CopyStyle(const MapNode &source);
    void CopyContent(const MapNode &source);
    void ApplyTemplate(const MapNode &source);

    // Mouse-wheel resizing by steps of 10 units; the node becomes square.
    void Grow(int steps);
    void Shrink(int steps);
    // Position (corner on the grid) or size (far corner on the grid).
    void SnapToGrid(float spacing, bool position);

    // -- layout: the wrapped text, its rectangle and the node's bounds --

    // Recomputes the layout when it is dirty.
    void Layout(const CTextMeasurer &measurer);
    void WrapText(const CTextMeasurer &measurer, float factor);
    void WrapLine(const CTextMeasurer &measurer, float limit, QString &line) const;
    // The picture drawn at its scale in the node (0 x 0 without one).
    bool HasPicture() const { return !m_picture.isNull() && m_picture.width() > 0 && m_picture.height() > 0; }
    QSizeF PictureSizeInNode() const;
    // (Re)loads the picture of m_strPicturePath at the node's size class;
    // true when the node has a picture then.
    bool LoadPicture(bool library);
    // The largest side a picture is held at, 0 for the whole picture.
    static int PictureTarget(int sizeClass, bool library, bool background);

    void MeasureSize(std::int64_t &count) const;
    void Write(CDataBuffer &buffer) const;
    // Reads a record of the given form into a node that holds the defaults.
    void Read(CDataBuffer &buffer, std::int32_t form);
    // The smallest record of a form, for bounding counts.
    static int MinRecordSize(std::int32_t form);
};
